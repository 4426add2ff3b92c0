// The window's end of the EPG worker: merging the stream into the catalogue, notifications, progress, completion.
#include "app/epg/epg_messages.h"
#include "app/epg/epg_receiver.h"
#include "app/epg/epg_request_table.h"
#include "app/epg/epg_update_notifier.h"
#include "tests/epg/guide_builder.h"
#include "tests/epg/test_window.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvid {
namespace {

namespace msg = epg_messages;

constexpr qint64 kNowMs = test::kGuideNowMs;
constexpr qint64 kNow = kNowMs / 1000;
constexpr qint64 kHour = 3600;

struct RecordingNotifier : EpgUpdateNotifier {
    void notifyEpgUpdate(const QString& id) override { updates.push_back(id); }
    void queueStreamedEpgNotification(const QString& id) override { queued.push_back(id); }
    void notifyEpgProgress(const QString& source, qint64 processed, qint64 total, bool complete) override
    {
        progress.push_back({source, processed, total, complete});
    }
    struct Progress {
        QString source;
        qint64 processed;
        qint64 total;
        bool complete;
        bool operator==(const Progress&) const = default;
    };
    std::vector<QString> updates;
    std::vector<QString> queued;
    std::vector<Progress> progress;
};

class EpgReceiverTest : public testing::Test {
protected:
    EpgReceiverTest()
    {
        globals.p.chans[u"src"_qs][u"1"_qs] = {test::liveChannel(u"arch"_qs, 1, 3), test::liveChannel(u"plain"_qs, 0, 0)};
    }

    void stream(const QString& channelId, qint64 start, qint64 end, const QString& title = u"T"_qs)
    {
        EpgProg programme;
        programme.title = title;
        programme.start = start;
        programme.end = end;
        receiver.handleChunkedEpgData(msg::streamedProgramme(u"r1"_qs, channelId, programme, u"src"_qs));
    }

    const std::vector<EpgProg>* programmes(const QString& channelId) { return globals.p.epgProgs.find(channelId); }

    test::TestWindow window;
    glaze::VirtualClock& clock = window.clock;
    Globals& globals = window.globals;
    RecordingNotifier notifier;
    EpgRequestTable requests;
    EpgReceiver receiver{globals, notifier, requests};
};

struct WindowCase {
    std::string name;
    QString channel;
    qint64 start;  // relative to now
    qint64 end;
    bool kept;
};

class EpgReceiverWindow : public EpgReceiverTest, public testing::WithParamInterface<WindowCase> {};

TEST_P(EpgReceiverWindow, KeepsOnlyTheInMemoryWindow)
{
    const auto& c = GetParam();
    stream(c.channel, kNow + c.start, kNow + c.end);
    EXPECT_EQ(programmes(c.channel) != nullptr, c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Epg, EpgReceiverWindow,
    testing::Values(WindowCase{"OnAir", u"plain"_qs, -kHour / 2, kHour / 2, true},
                    WindowCase{"EndedAnHourAgoWithoutArchive", u"plain"_qs, -2 * kHour, -kHour, false},
                    WindowCase{"EndedAnHourAgoWithArchive", u"arch"_qs, -2 * kHour, -kHour, true},
                    WindowCase{"EndedThreeHoursAgoWithArchive", u"arch"_qs, -4 * kHour, -3 * kHour, false},
                    WindowCase{"StartsInFiveHours", u"plain"_qs, 5 * kHour, 6 * kHour, false},
                    WindowCase{"StartsInFourHours", u"plain"_qs, 4 * kHour, 5 * kHour, true},
                    WindowCase{"UnknownGuideChannel", u"other"_qs, -2 * kHour, -kHour, false}),
    test::CaseName());

TEST_F(EpgReceiverTest, MergesAProgrammeReceivedTwiceOnceAndSortsByStart)
{
    stream(u"plain"_qs, kNow + kHour, kNow + 2 * kHour, u"Later"_qs);
    stream(u"plain"_qs, kNow, kNow + kHour, u"Now"_qs);
    stream(u"plain"_qs, kNow, kNow + kHour, u"Now"_qs);
    ASSERT_NE(programmes(u"plain"_qs), nullptr);
    ASSERT_EQ(programmes(u"plain"_qs)->size(), 2u);
    EXPECT_EQ(programmes(u"plain"_qs)->at(0).title, u"Now"_qs);
    EXPECT_EQ(programmes(u"plain"_qs)->at(1).title, u"Later"_qs);
    EXPECT_EQ(notifier.queued.size(), 2u);  // the repeat changed nothing
}

TEST_F(EpgReceiverTest, AChannelWhoseLastProgrammeEndedDisappears)
{
    stream(u"plain"_qs, kNow, kNow + kHour);
    clock.setWallMs(kNowMs + 2 * kHour * 1000);
    stream(u"plain"_qs, kNow - kHour, kNow);  // already over: both go
    EXPECT_EQ(programmes(u"plain"_qs), nullptr);
    EXPECT_EQ(notifier.queued.size(), 2u);
}

TEST_F(EpgReceiverTest, StoresStreamedChannels)
{
    receiver.handleChunkedEpgData(msg::streamedChannel(u"r1"_qs, u"plain"_qs, EpgChan{u"Plain TV"_qs, u"http://i"_qs},
                                                       u"src"_qs));
    ASSERT_NE(globals.p.epgChans.find(u"plain"_qs), nullptr);
    EXPECT_EQ(*globals.p.epgChans.find(u"plain"_qs), (EpgChan{u"Plain TV"_qs, u"http://i"_qs}));
    EXPECT_EQ(notifier.queued, std::vector<QString>{u"plain"_qs});
}

TEST_F(EpgReceiverTest, ReportsProgress)
{
    receiver.handleChunkedEpgData(msg::progress(u"r1"_qs, u"src"_qs, 0, 0));
    receiver.handleChunkedEpgData(msg::progress(u"r1"_qs, u"src"_qs, 10, 20));
    receiver.handleChunkedEpgData(msg::progress(u"r1"_qs, u"src"_qs, 20, 20));
    using P = RecordingNotifier::Progress;
    EXPECT_EQ(notifier.progress, (std::vector<P>{{u"src"_qs, 0, 0, false}, {u"src"_qs, 10, 20, false},
                                                 {u"src"_qs, 20, 20, true}}));
}

TEST_F(EpgReceiverTest, CompletionAnnouncesTheGuideAndCompletesTheRequest)
{
    QFuture<EpgRequestOutcome> done = requests.add(u"r1"_qs);
    stream(u"plain"_qs, kNow, kNow + kHour);
    receiver.handleChunkedEpgData(msg::completion(u"r1"_qs, u"src"_qs));
    ASSERT_TRUE(done.isFinished());
    EXPECT_EQ(done.result().reply, glaze::Value(glaze::ValueMap{{u"status"_qs, u"complete"_qs}}));
    EXPECT_EQ(notifier.updates, std::vector<QString>{u"all"_qs});

    // An error for a request already completed changes nothing.
    receiver.handleChunkedEpgData(msg::error(u"r1"_qs, u"late"_qs));
    EXPECT_FALSE(requests.isPending(u"r1"_qs));
}

TEST_F(EpgReceiverTest, AnErrorFailsTheRequest)
{
    QFuture<EpgRequestOutcome> done = requests.add(u"r1"_qs);
    receiver.handleChunkedEpgData(msg::error(u"r1"_qs, u"Failed during file streaming parse: boom"_qs));
    ASSERT_TRUE(done.isFinished());
    EXPECT_EQ(done.result().error, u"Failed during file streaming parse: boom"_qs);
    EXPECT_TRUE(notifier.updates.empty());
}

TEST_F(EpgReceiverTest, IgnoresMalformedMessages)
{
    receiver.handleChunkedEpgData(glaze::Value(u"text"_qs));
    receiver.handleChunkedEpgData(glaze::ValueMap{{msg::kStreamedProgram, true}});
    glaze::Value broken = msg::streamedProgramme(u"r1"_qs, u"plain"_qs, EpgProg{}, u"src"_qs);
    broken.map()[msg::kEpgProgs] = glaze::ValueMap{{u"plain"_qs, glaze::ValueList{glaze::ValueMap{{u"t"_qs, 5}}}}};
    receiver.handleChunkedEpgData(broken);
    EXPECT_TRUE(globals.p.epgProgs.empty());
    EXPECT_TRUE(notifier.queued.empty());
}

}  // namespace
}  // namespace korvid
