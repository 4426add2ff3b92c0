// The window's end of the EPG worker: merging the stream into the catalogue, notifications, progress, completion.
#include "app/epg/epg_messages.h"
#include "app/epg/epg_receiver.h"
#include "app/epg/epg_request_table.h"
#include "app/epg/epg_update_notifier.h"
#include "tests/epg/guide_builder.h"
#include "tests/epg/test_window.h"
#include "tests/support/case_names.h"

#include "glaze/value_json.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace korvid {
namespace {

namespace msg = epg_messages;

using test::kGuideNow;
using test::kGuideNowMs;
using test::kHour;

// Drives an EpgReceiver directly with hand-built worker messages, on one thread, and then looks at
// what it left behind. A message goes into handleChunkedEpgData; its effects are read from three
// places: the guide tables in the window's globals, the calls recorded by the notifier, and the
// futures handed out by the request table. The channel list under source "src" is part of the
// input, because it decides which past programmes are stored. Times count in seconds from the
// fixed kGuideNow, while the clock itself is set in milliseconds. The last two groups use no
// receiver: one checks that records survive the message format, the other how a chunk key is cut
// back to its guide's key.
struct RecordingNotifier : EpgUpdateNotifier {
    void notifyEpgUpdate(const QString& id) override { updates.push_back(id); }
    void queueStreamedEpgNotification(const QString& id) override { queued.push_back(id); }
    void notifyEpgProgress(const QString& source, qint64 processed, qint64 total, bool complete) override
    {
        progress.push_back({source, processed, total, complete});
    }
    // One recorded progress report. The defaulted comparison lets a test compare the whole
    // sequence, order included, with a single EXPECT_EQ.
    struct Progress {
        QString source;
        qint64 processed;
        qint64 total;
        bool complete;
        bool operator==(const Progress&) const = default;
    };
    std::vector<QString> updates;
    // Holds one entry per call, in call order and with repeats, so its size tells how many
    // messages really changed the guide.
    std::vector<QString> queued;
    std::vector<Progress> progress;
};

// Shared ground of the receiver tests. GoogleTest builds a new fixture for each test and each
// parameter case, so each one begins with an empty guide and no request pending.
class EpgReceiverTest : public testing::Test {
protected:
    // Puts two live channels into the list before anything is streamed: "arch" has its archive
    // flag set with a depth of 3, "plain" has none. The same past programme can therefore be kept
    // for one and dropped for the other.
    EpgReceiverTest()
    {
        globals.p.chans[QStringLiteral("src")][QStringLiteral("1")] = {
            test::liveChannel(QStringLiteral("arch"), 1, 3), test::liveChannel(QStringLiteral("plain"), 0, 0)};
    }

    // Sends one programme as a message of its own. Start and end are absolute seconds, so callers
    // add their offsets to kGuideNow. The request id matters when passes are told apart: calls
    // that leave it out all belong to "r1".
    void stream(const QString& channelId, qint64 start, qint64 end, const QString& title = QStringLiteral("T"),
                const QString& requestId = QStringLiteral("r1"))
    {
        EpgProg programme;
        programme.title = title;
        programme.start = start;
        programme.end = end;
        receiver.handleChunkedEpgData(msg::streamedProgramme(requestId, channelId, programme, QStringLiteral("src")));
    }

    // Gives null when the guide channel has no entry at all. The tests rely on this, since a
    // channel left without programmes is expected to lose its entry and not to keep an empty list.
    const std::vector<EpgProg>* programmes(const QString& channelId) { return globals.p.epgProgs.find(channelId); }

    // Must stay the first member: the two references below bind into it, and the receiver binds to
    // the globals, the notifier and the request table. Members are built in declaration order and
    // destroyed in reverse, so the receiver comes last and goes first.
    test::TestWindow window;
    glaze::VirtualClock& clock = window.clock;
    Globals& globals = window.globals;
    RecordingNotifier notifier;
    EpgRequestTable requests;
    EpgReceiver receiver{globals, notifier, requests};
};

struct ReceiverWindowCase {
    std::string name;
    QString channel;
    qint64 start;  // relative to now
    qint64 end;
    // Whether the channel has an entry after this single programme was streamed into an empty
    // guide.
    bool kept;
};

class EpgReceiverWindow : public EpgReceiverTest, public testing::WithParamInterface<ReceiverWindowCase> {};

// With only one programme streamed, a dropped programme shows as a missing channel entry, so the
// null check is enough to tell kept from dropped.
TEST_P(EpgReceiverWindow, KeepsOnlyTheInMemoryWindow)
{
    const auto& c = GetParam();
    stream(c.channel, kGuideNow + c.start, kGuideNow + c.end);
    EXPECT_EQ(programmes(c.channel) != nullptr, c.kept);
}

// The cases pin the window from both sides. A start at exactly +4 h is kept and one at +5 h is
// not, so the upper edge is inclusive. An archive channel keeps what ended 1 h ago but not what
// ended 3 h ago, although its depth is 3: the depth does not widen this window. "other" is shown
// by no live channel while the source's list is known, so its past is dropped as for a channel
// without archive.
INSTANTIATE_TEST_SUITE_P(
    Epg, EpgReceiverWindow,
    testing::Values(
        ReceiverWindowCase{"OnAir", QStringLiteral("plain"), -kHour / 2, kHour / 2, true},
        ReceiverWindowCase{"EndedAnHourAgoWithoutArchive", QStringLiteral("plain"), -2 * kHour, -kHour, false},
        ReceiverWindowCase{"EndedAnHourAgoWithArchive", QStringLiteral("arch"), -2 * kHour, -kHour, true},
        ReceiverWindowCase{"EndedThreeHoursAgoWithArchive", QStringLiteral("arch"), -4 * kHour, -3 * kHour, false},
        ReceiverWindowCase{"StartsInFiveHours", QStringLiteral("plain"), 5 * kHour, 6 * kHour, false},
        ReceiverWindowCase{"StartsInFourHours", QStringLiteral("plain"), 4 * kHour, 5 * kHour, true},
        ReceiverWindowCase{"UnknownGuideChannel", QStringLiteral("other"), -2 * kHour, -kHour, false}),
    test::CaseName());

// Two live channels showing one guide channel: the later one in the list decides whether its past is kept.
struct SharedGuideChannelCase {
    std::string name;
    // The archive flag of the first entry for "shared"; both entries get the same depth of 3, so
    // only the flags differ between cases.
    qint64 firstArchive;
    qint64 laterArchive;
    bool pastKept;
};

class EpgReceiverSharedGuideChannel : public EpgReceiverTest,
                                      public testing::WithParamInterface<SharedGuideChannelCase> {};

TEST_P(EpgReceiverSharedGuideChannel, TheLaterChannelDecides)
{
    const auto& c = GetParam();
    // A second category beside the fixture's "1". The two entries for "shared" have another
    // channel between them, so the result does not depend on their being neighbours.
    globals.p.chans[QStringLiteral("src")][QStringLiteral("2")] = {
        test::liveChannel(QStringLiteral("shared"), c.firstArchive, 3),
        test::liveChannel(QStringLiteral("plain"), 0, 0),
        test::liveChannel(QStringLiteral("shared"), c.laterArchive, 3)};
    // Ended an hour ago: the kind of programme that only the archive flag saves, so its presence
    // shows which of the two entries was used.
    stream(QStringLiteral("shared"), kGuideNow - 2 * kHour, kGuideNow - kHour);
    EXPECT_EQ(programmes(QStringLiteral("shared")) != nullptr, c.pastKept);
}

// The two mixed cases carry the rule. Flags 1 then 0 drop the past and 0 then 1 keep it, so the
// flags are neither combined with "or" nor taken from the first match.
INSTANTIATE_TEST_SUITE_P(Epg, EpgReceiverSharedGuideChannel,
                         testing::Values(SharedGuideChannelCase{"ArchiveThenNone", 1, 0, false},
                                         SharedGuideChannelCase{"NoneThenArchive", 0, 1, true},
                                         SharedGuideChannelCase{"BothArchives", 1, 1, true},
                                         SharedGuideChannelCase{"Neither", 0, 0, false}),
                         test::CaseName());

// A guide that comes before the channel list keeps the past of every channel: the catch-up history of an archive
// channel would otherwise stay empty until the next guide. Once the channels are known, only archives keep it.
TEST_F(EpgReceiverTest, AGuideBeforeTheChannelListKeepsThePastUntilTheChannelsAreKnown)
{
    // A real copy, not a reference: the next line removes the source's entry, and the list is put
    // back from this copy further down.
    const auto channels = globals.p.chans[QStringLiteral("src")];
    globals.p.chans.remove(QStringLiteral("src"));
    stream(QStringLiteral("arch"), kGuideNow - 2 * kHour, kGuideNow - kHour);
    stream(QStringLiteral("plain"), kGuideNow - 2 * kHour, kGuideNow - kHour);
    EXPECT_TRUE(programmes(QStringLiteral("arch")));
    EXPECT_TRUE(programmes(QStringLiteral("plain")));

    globals.p.chans[QStringLiteral("src")] = channels;
    // Empties the guide so that the checks below see only what the second half stored. The request
    // is still "r1" and no completion was sent, so the receiver has to notice the new channel list
    // in the middle of a pass.
    globals.p.epgProgs.clear();
    stream(QStringLiteral("arch"), kGuideNow - 2 * kHour, kGuideNow - kHour);
    stream(QStringLiteral("plain"), kGuideNow - 2 * kHour, kGuideNow - kHour);
    EXPECT_TRUE(programmes(QStringLiteral("arch")));
    EXPECT_FALSE(programmes(QStringLiteral("plain")));
}

TEST_F(EpgReceiverTest, MergesAProgrammeReceivedTwiceOnceAndSortsByStart)
{
    // The later programme goes in first, so arrival order and start order differ and the check on
    // positions 0 and 1 really tests the sorting.
    stream(QStringLiteral("plain"), kGuideNow + kHour, kGuideNow + 2 * kHour, QStringLiteral("Later"));
    stream(QStringLiteral("plain"), kGuideNow, kGuideNow + kHour, QStringLiteral("Now"));
    stream(QStringLiteral("plain"), kGuideNow, kGuideNow + kHour, QStringLiteral("Now"));
    ASSERT_NE(programmes(QStringLiteral("plain")), nullptr);
    // An ASSERT and not an EXPECT, because the at() calls below would throw on a shorter list.
    ASSERT_EQ(programmes(QStringLiteral("plain"))->size(), 2u);
    EXPECT_EQ(programmes(QStringLiteral("plain"))->at(0).title, QStringLiteral("Now"));
    EXPECT_EQ(programmes(QStringLiteral("plain"))->at(1).title, QStringLiteral("Later"));
    EXPECT_EQ(notifier.queued.size(), 2u);  // the repeat changed nothing
}

// Two guide passes (requests r1 then r2, r1 finished first): the second replaces the programmes of each channel it
// delivers and keeps the other channels'.
struct Delivery {
    const char* channel;
    qint64 start;  // relative to now
    qint64 end;
    const char* title;
};
// Two passes and the titles expected afterwards. A title list left empty stands for a channel
// without programmes.
struct PassCase {
    std::string name;
    std::vector<Delivery> first;
    std::vector<Delivery> second;
    std::vector<const char*> plainTitles;  // what channel "plain" holds after both, by start
    std::vector<const char*> archTitles;   // and channel "arch"
};

class EpgReceiverPasses : public EpgReceiverTest, public testing::WithParamInterface<PassCase> {
protected:
    // Titles in stored order. A channel without an entry gives an empty list, which is what lets a
    // case write {} for a channel that should hold nothing.
    std::vector<QString> titles(const char* channel)
    {
        std::vector<QString> got;
        if (const std::vector<EpgProg>* list = programmes(QString::fromLatin1(channel)))
            for (const EpgProg& programme : *list)
                got.push_back(programme.title);
        return got;
    }
    // Turns the expected literals into QStrings, so that the comparison is by text; two vectors of
    // const char* would be compared by address.
    static std::vector<QString> texts(const std::vector<const char*>& list)
    {
        std::vector<QString> got;
        for (const char* text : list)
            got.push_back(QString::fromLatin1(text));
        return got;
    }
};

TEST_P(EpgReceiverPasses, ALaterPassReplacesTheChannelsItDelivers)
{
    const PassCase& c = GetParam();
    // Both elements deduce to a pair of a QString and a pointer to a const vector, as the braced
    // list needs one common type. Going through pointers also leaves the delivery lists uncopied.
    for (const auto& [requestId, deliveries] :
         {std::pair{QStringLiteral("r1"), &c.first}, std::pair{QStringLiteral("r2"), &c.second}}) {
        for (const Delivery& d : *deliveries)
            stream(QString::fromLatin1(d.channel), kGuideNow + d.start, kGuideNow + d.end, QString::fromLatin1(d.title),
                   requestId);
        // Ends the pass before the next begins. It is sent for an empty pass too, so a pass that
        // delivers nothing must also leave the stored programmes alone.
        receiver.handleChunkedEpgData(msg::completion(requestId, QStringLiteral("src")));
    }
    EXPECT_EQ(titles("plain"), texts(c.plainTitles));
    EXPECT_EQ(titles("arch"), texts(c.archTitles));
}

// In "MovedProgramme" the start moves from 0 to +30 min; merging by start would leave "News"
// twice, replacing leaves it once. In "EveryProgrammeOfThePassStays" r2 sends "Second" before
// "First": the old list may be dropped only at r2's first delivery for the channel, or "First"
// would wipe out "Second". In "SamePassNeverReplacesItself" r1 goes plain, arch, plain, so coming
// back to a channel within one pass must not clear "A".
INSTANTIATE_TEST_SUITE_P(
    Epg, EpgReceiverPasses,
    testing::Values(
        PassCase{"RetitledProgramme",
                 {{"plain", 0, kHour, "Old title"}},
                 {{"plain", 0, kHour, "New title"}},
                 {"New title"},
                 {}},
        PassCase{
            "MovedProgramme", {{"plain", 0, kHour, "News"}}, {{"plain", kHour / 2, 2 * kHour, "News"}}, {"News"}, {}},
        PassCase{"ChannelNotDeliveredKeepsItsProgrammes",
                 {{"plain", 0, kHour, "Old"}, {"arch", 0, kHour, "Kept"}},
                 {{"plain", 0, kHour, "New"}},
                 {"New"},
                 {"Kept"}},
        PassCase{"EveryProgrammeOfThePassStays",
                 {{"plain", 0, kHour, "Old"}},
                 {{"plain", kHour, 2 * kHour, "Second"}, {"plain", 0, kHour, "First"}},
                 {"First", "Second"},
                 {}},
        PassCase{"SamePassNeverReplacesItself",
                 {{"plain", 0, kHour, "A"}, {"arch", 0, kHour, "B"}, {"plain", kHour, 2 * kHour, "C"}},
                 {},
                 {"A", "C"},
                 {"B"}}),
    test::CaseName());

TEST_F(EpgReceiverTest, AChannelWhoseLastProgrammeEndedDisappears)
{
    stream(QStringLiteral("plain"), kGuideNow, kGuideNow + kHour);
    // The wall clock takes milliseconds, hence the factor 1000. At now + 2 h the programme stored
    // above has been over for an hour, and "plain" has no archive to keep it.
    clock.setWallMs(kGuideNowMs + 2 * kHour * 1000);
    stream(QStringLiteral("plain"), kGuideNow - kHour, kGuideNow);  // already over: both go
    EXPECT_EQ(programmes(QStringLiteral("plain")), nullptr);
    // The second call stored nothing new but removed the channel, and that removal counts as a
    // change to announce.
    EXPECT_EQ(notifier.queued.size(), 2u);
}

TEST_F(EpgReceiverTest, StoresStreamedChannels)
{
    receiver.handleChunkedEpgData(msg::streamedChannel(QStringLiteral("r1"), QStringLiteral("plain"),
                                                       EpgChan{QStringLiteral("Plain TV"), QStringLiteral("http://i")},
                                                       QStringLiteral("src")));
    ASSERT_NE(globals.p.epgChans.find(QStringLiteral("plain")), nullptr);
    EXPECT_EQ(*globals.p.epgChans.find(QStringLiteral("plain")),
              (EpgChan{QStringLiteral("Plain TV"), QStringLiteral("http://i")}));
    EXPECT_EQ(notifier.queued, std::vector<QString>{QStringLiteral("plain")});
}

TEST_F(EpgReceiverTest, ReportsProgress)
{
    // Processed equals total here as well, yet this report is expected as not complete, while 20
    // of 20 is. Equality alone does not mean the end: a total of 0 says nothing has been measured
    // yet.
    receiver.handleChunkedEpgData(msg::progress(QStringLiteral("r1"), QStringLiteral("src"), 0, 0));
    receiver.handleChunkedEpgData(msg::progress(QStringLiteral("r1"), QStringLiteral("src"), 10, 20));
    receiver.handleChunkedEpgData(msg::progress(QStringLiteral("r1"), QStringLiteral("src"), 20, 20));
    using P = RecordingNotifier::Progress;
    EXPECT_EQ(notifier.progress, (std::vector<P>{{QStringLiteral("src"), 0, 0, false},
                                                 {QStringLiteral("src"), 10, 20, false},
                                                 {QStringLiteral("src"), 20, 20, true}}));
}

TEST_F(EpgReceiverTest, CompletionAnnouncesTheGuideAndCompletesTheRequest)
{
    // The request has to be registered before the completion arrives; the future returned here is
    // the only way the test sees the outcome.
    QFuture<EpgRequestOutcome> done = requests.add(QStringLiteral("r1"));
    stream(QStringLiteral("plain"), kGuideNow, kGuideNow + kHour);
    receiver.handleChunkedEpgData(msg::completion(QStringLiteral("r1"), QStringLiteral("src")));
    // Must stop the test on failure, because QFuture::result() blocks until there is a result and
    // no other thread would deliver one.
    ASSERT_TRUE(done.isFinished());
    EXPECT_EQ(done.result().reply,
              glaze::Value(glaze::ValueMap{{QStringLiteral("status"), QStringLiteral("complete")}}));
    // The streamed programme went to the queued notifications; the direct update is sent once, at
    // completion, with "all" in place of a channel id.
    EXPECT_EQ(notifier.updates, std::vector<QString>{QStringLiteral("all")});

    // An error for a request already completed changes nothing.
    receiver.handleChunkedEpgData(msg::error(QStringLiteral("r1"), QStringLiteral("late")));
    EXPECT_FALSE(requests.isPending(QStringLiteral("r1")));
}

TEST_F(EpgReceiverTest, AnErrorFailsTheRequest)
{
    QFuture<EpgRequestOutcome> done = requests.add(QStringLiteral("r1"));
    receiver.handleChunkedEpgData(
        msg::error(QStringLiteral("r1"), QStringLiteral("Failed during file streaming parse: boom")));
    ASSERT_TRUE(done.isFinished());
    EXPECT_EQ(done.result().error, QStringLiteral("Failed during file streaming parse: boom"));
    // A failed request does not announce a finished guide.
    EXPECT_TRUE(notifier.updates.empty());
}

// Three ways to be malformed, from the outside in: not a map at all, a map with the programme flag
// but no payload, and a complete message whose single record has a wrong type. Each must be
// dropped without throwing, since an exception would fail the test as well.
TEST_F(EpgReceiverTest, IgnoresMalformedMessages)
{
    receiver.handleChunkedEpgData(glaze::Value(QStringLiteral("text")));
    receiver.handleChunkedEpgData(glaze::ValueMap{{msg::kStreamedProgram, true}});
    // Begins as a well-formed message, so that the programme table replaced below is the only
    // thing wrong with it.
    glaze::Value broken =
        msg::streamedProgramme(QStringLiteral("r1"), QStringLiteral("plain"), EpgProg{}, QStringLiteral("src"));
    broken.map()[msg::kEpgProgs] =
        glaze::ValueMap{{QStringLiteral("plain"), glaze::ValueList{glaze::ValueMap{{QStringLiteral("t"), 5}}}}};
    receiver.handleChunkedEpgData(broken);
    EXPECT_TRUE(globals.p.epgProgs.empty());
    EXPECT_TRUE(notifier.queued.empty());
}

// The worker's messages carry each record in its stored form, which the receiver reads back as it was sent.
TEST(EpgMessages, CarryEachRecordInItsStoredForm)
{
    // The records cover the default state, text outside Latin-1 with a line break in it, and
    // extreme numbers: a negative start, the largest qint64 as end, and null strings.
    const EpgProg programmes[] = {
        EpgProg{},
        EpgProg{QStringLiteral("Nachrichten – Ära \U0001F4FA"), QStringLiteral("Ein Tag\nin Zürich"), 1700000000,
                1700003600, 19991231, QStringLiteral("http://img.example/p.png")},
        EpgProg{QStringLiteral("Late"), QString(), -5, std::numeric_limits<qint64>::max(), -1, QString()},
    };
    for (const EpgProg& programme : programmes) {
        // Adds the title to any failure below, so the record at fault can be told from the others.
        SCOPED_TRACE(programme.title.toStdString());
        const glaze::Value message =
            msg::streamedProgramme(QStringLiteral("r1"), QStringLiteral("ch"), programme, QStringLiteral("src"));
        const glaze::Value& sent = message[msg::kEpgProgs][QStringLiteral("ch")].list().at(0);
        // Two separate demands: the record in the message has exactly the text that toJson()
        // gives, and reading that text back yields an equal record. The second alone would pass
        // with a different but still readable form.
        EXPECT_EQ(glaze::valueToJson(sent), programme.toJson());
        EXPECT_EQ(EpgProg::fromJson(glaze::valueToJson(sent)), programme);

        // guideTables builds its tables from whole lists and not from single records, so it is
        // checked on its own against the same stored form.
        OrderedMap<QString, std::vector<EpgProg>> lists;
        lists.insertOrAssign(QStringLiteral("ch"), std::vector<EpgProg>{programme});
        glaze::ValueMap tables = msg::guideTables({}, lists);
        EXPECT_EQ(glaze::valueToJson(tables[msg::kEpgProgs][QStringLiteral("ch")].list().at(0)), programme.toJson());
    }
    const EpgChan channel{QStringLiteral("Zweites – ZDF"), QStringLiteral("http://img.example/zdf.png")};
    const glaze::Value message =
        msg::streamedChannel(QStringLiteral("r1"), QStringLiteral("zdf"), channel, QStringLiteral("src"));
    EXPECT_EQ(glaze::valueToJson(message[msg::kEpgChans][QStringLiteral("zdf")]), channel.toJson());
    OrderedMap<QString, EpgChan> channels;
    channels.insertOrAssign(QStringLiteral("zdf"), channel);
    glaze::ValueMap tables = msg::guideTables(channels, {});
    EXPECT_EQ(glaze::valueToJson(tables[msg::kEpgChans][QStringLiteral("zdf")]), channel.toJson());
}

struct ChunkKeyCase {
    std::string name;
    QString chunkKey;
    // No value means the key is not accepted as the key of a chunk.
    std::optional<QString> base;
};

class EpgChunkKey : public testing::TestWithParam<ChunkKeyCase> {};

TEST_P(EpgChunkKey, NamesTheProcessedGuideOfAChunk)
{
    EXPECT_EQ(extractBaseKeyFromChunk(GetParam().chunkKey), GetParam().base);
}

// The cut is made at the last "_chunk", and only if digits alone follow it.
// "processed-epg-fixed-a_chunk1_chunk3" thus loses "_chunk3" and keeps "_chunk1", which belongs to
// the guide's own key. A tail of "1a" or an empty tail gives no base key.
INSTANTIATE_TEST_SUITE_P(
    Epg, EpgChunkKey,
    testing::Values(ChunkKeyCase{"Numbered", QStringLiteral("processed-epg-fixed-src_chunk12"),
                                 QStringLiteral("processed-epg-fixed-src")},
                    ChunkKeyCase{"LastChunkMarkCounts", QStringLiteral("processed-epg-fixed-a_chunk1_chunk3"),
                                 QStringLiteral("processed-epg-fixed-a_chunk1")},
                    ChunkKeyCase{"TailNotDigits", QStringLiteral("processed-epg-fixed-src_chunk1a"), std::nullopt},
                    ChunkKeyCase{"NoNumber", QStringLiteral("processed-epg-fixed-src_chunk"), std::nullopt}),
    test::CaseName());

}  // namespace
}  // namespace korvid
