// How the live-TV page orders and words channels and programmes, where its pictures point, and what a played
// channel leaves in the live-channel history.
#include "app/foundation/channel_history.h"
#include "app/foundation/globals.h"
#include "app/plex_ui/live_channel_history.h"
#include "app/plex_ui/live_tv_texts.h"
#include "app/plex_client/plex_live_history_entry.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "tests/support/case_names.h"
#include "tests/support/test_environment.h"

#include <QFile>

#include <gtest/gtest.h>

namespace korvid::plex_ui {
namespace {

// Feeds hand-built channels and programmes to the ordering, wording and guide functions and
// compares the resulting titles and texts. Guide times are offsets from one fixed instant, so the
// results do not depend on the machine's clock. The history tests build entries with
// plexLiveHistoryEntry, record them through two Globals that share one preferences store, then
// flush the store and read its file back.
plex::PlexChannel channel(const char* title, std::optional<QString> number = std::nullopt)
{
    plex::PlexChannel made;
    made.id = QString::fromUtf8(title);
    made.title = QString::fromUtf8(title);
    made.number = std::move(number);
    return made;
}

QStringList titles(const std::vector<plex::PlexChannel>& channels)
{
    QStringList found;
    for (const plex::PlexChannel& item : channels)
        found << item.title;
    return found;
}

TEST(LiveTvOrder, NumbersFirstThenLowerCasedTitles)
{
    // The numbers compare as 2, 5.1 and 10; as text, "10" would come first. "abc" is no number, so
    // Alpha sorts by title with the unnumbered zulu, after the numbered channels.
    std::vector<plex::PlexChannel> channels{
        channel("Ten", QStringLiteral("10")), channel("zulu"), channel("Five", QStringLiteral("5-1")),
        channel("Alpha", QStringLiteral("abc")), channel("Two", QStringLiteral("2"))};
    sortChannels(channels);
    EXPECT_EQ(titles(channels), (QStringList{QStringLiteral("Two"), QStringLiteral("Five"), QStringLiteral("Ten"),
                                             QStringLiteral("Alpha"), QStringLiteral("zulu")}));

    // 5-1 and 5-10 both read 5.1: the title decides.
    std::vector<plex::PlexChannel> tied{channel("b-side", QStringLiteral("5-1")),
                                        channel("A-side", QStringLiteral("5-10"))};
    sortChannels(tied);
    EXPECT_EQ(titles(tied), (QStringList{QStringLiteral("A-side"), QStringLiteral("b-side")}));
    EXPECT_EQ(compareChannels(tied[0], tied[1]), -compareChannels(tied[1], tied[0]));
    // NaN compares false with every number, so accepting this text as a channel number would break
    // the order the sort relies on.
    EXPECT_FALSE(parseChannelNumber(QStringLiteral("nan")));
}

struct TextCase {
    const char* name;
    // Holds the finished text: the function under test runs while the case table is built, not in
    // the test body.
    QString actual;
    const char* expected;
};

class LiveTvWording : public testing::TestWithParam<TextCase> {};

TEST_P(LiveTvWording, ReadsAsExpected)
{
    EXPECT_EQ(GetParam().actual.toStdString(), GetParam().expected);
}

// formatTimeshift takes seconds, formatDuration milliseconds. Whole hours carry no decimal, others
// one: 61 minutes is 1.02 hours and reads 1.0h, 140 minutes is 2.33 and reads 2.3h. An empty
// channel number becomes a dash like a missing one, unless the last argument is false, where it
// stays empty.
INSTANTIATE_TEST_SUITE_P(
    Badges, LiveTvWording,
    testing::Values(TextCase{"NinetyMinutes", formatTimeshift(90 * 60), "1.5h buffer"},
                    TextCase{"TwoHours", formatTimeshift(120 * 60), "2h buffer"},
                    TextCase{"SixtyOneMinutes", formatTimeshift(61 * 60), "1.0h buffer"},
                    TextCase{"FortyFiveMinutes", formatTimeshift(45 * 60), "45m buffer"},
                    TextCase{"ThirtySeconds", formatTimeshift(30), "30s buffer"},
                    TextCase{"DurationOf140Minutes", formatDuration(140 * 60'000), "2.3h"},
                    TextCase{"DurationOf45Minutes", formatDuration(45 * 60'000), "45m"},
                    TextCase{"DurationOf120Minutes", formatDuration(120 * 60'000), "2h"},
                    TextCase{"MissingCallSignAndNumber", channelHeadline(channel("Office")), "Office • –"},
                    TextCase{"EmptyNumberOnTheTile", channelHeadline(channel("Office", QString())), "Office • –"},
                    TextCase{"EmptyNumberOnTheSheet", channelHeadline(channel("Office", QString()), false),
                             "Office • "}),
    korvid::test::CaseName());

TEST(LiveTvGrid, ColumnsFollowTheWidth)
{
    for (const auto& [width, columns] : {std::pair{639, 1}, {640, 2}, {899, 2}, {1000, 3}, {2000, 4}})
        EXPECT_EQ(liveTvColumns(width), columns) << width;
}

TEST(LiveTvGrid, TimesReadOnATwelveHourClock)
{
    EXPECT_EQ(formatTime(QDateTime(QDate(2024, 3, 5), QTime(21, 5), Qt::UTC)), QStringLiteral("9:05 PM"));
    EXPECT_EQ(formatTime(QDateTime(QDate(2024, 3, 5), QTime(0, 30), Qt::UTC)), QStringLiteral("12:30 AM"));
    EXPECT_EQ(formatTime(QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC)), QStringLiteral("12:00 PM"));
}

const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);

plex::PlexProgram program(const char* title, qint64 startMinutes, qint64 endMinutes)
{
    plex::PlexProgram made;
    made.id = QString::fromUtf8(title);
    made.title = QString::fromUtf8(title);
    made.beginsAt = kNow.addSecs(startMinutes * 60);
    made.endsAt = kNow.addSecs(endMinutes * 60);
    return made;
}

QString titleOf(const std::optional<plex::PlexProgram>& found)
{
    return found ? found->title : QStringLiteral("-");
}

TEST(LiveTvGuideLine, NowNamesOnlyTheProgrammeOnAir)
{
    struct Case {
        const char* name;
        std::vector<plex::PlexProgram> programs;
        const char* now;
        const char* next;
    };
    // A programme is on air from its start up to, but not including, its end: in EndingNow, News
    // ends at minute 0 and Film, starting at 0, is already current. Next is the first one starting
    // after now, even when nothing is on air, as in AGapBetween.
    const std::vector<Case> cases{
        {"OnAir", {program("Old", -90, -30), program("News", -30, 30), program("Film", 30, 150)}, "News", "Film"},
        {"AllAhead", {program("Film", 30, 150), program("Late", 150, 200)}, "-", "Film"},
        {"AllEnded", {program("Old", -90, -30), program("News", -30, -1)}, "-", "-"},
        {"AGapBetween", {program("Old", -90, -30), program("Film", 30, 150)}, "-", "Film"},
        {"EndingNow", {program("News", -30, 0), program("Film", 0, 60)}, "Film", "-"},
    };
    for (const Case& c : cases) {
        const NowNext found = nowAndNext(c.programs, kNow);
        EXPECT_EQ(titleOf(found.now).toStdString(), c.now) << c.name;
        EXPECT_EQ(titleOf(found.next).toStdString(), c.next) << c.name;
    }
}

TEST(LiveTvSheet, ListsFromFifteenMinutesAgoToSixHoursAhead)
{
    // The past limit looks at the end, the future limit at the start. An end at -10 is within the
    // 15 minutes and one at -20 is not; a start at 359 is listed, while one at exactly 360 is
    // already out.
    const std::vector<plex::PlexProgram> listed = upcomingPrograms(
        {program("EndedTwentyAgo", -60, -20), program("EndedTenAgo", -60, -10), program("OnNow", -10, 50),
         program("InFiveFiftyNine", 359, 400), program("InSixHours", 360, 400)},
        kNow);
    QStringList names;
    for (const plex::PlexProgram& item : listed)
        names << item.title;
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("EndedTenAgo"), QStringLiteral("OnNow"), QStringLiteral("InFiveFiftyNine")}));
}

TEST(LiveTvHistory, TheEntryOfAChannel)
{
    plex::PlexChannel abc = channel("ABC");
    abc.channelIdentifier = QStringLiteral("abc");
    // The id differs from the identifier here, so the stream id below shows which of the two it
    // comes from: the fallback case, with abc as its id, gets the same number.
    abc.id = QStringLiteral("id-9");
    const XChannelHistory entry =
        plex::plexLiveHistoryEntry(abc, QStringLiteral("S1"), QStringLiteral("D1"), QString(), 1'700'000'000'123);
    EXPECT_EQ(entry.providerName, QStringLiteral("Plex Live TV"));
    EXPECT_EQ(entry.categoryId, QStringLiteral("plex_live"));
    EXPECT_EQ(entry.timeMs, 1'700'000'000'123);
    EXPECT_EQ(entry.channel.name, QStringLiteral("ABC"));
    EXPECT_EQ(entry.channel.streamId, 756227931);
    EXPECT_EQ(entry.channel.categoryId, QStringLiteral("plex_live|S1|D1"));
    // The parts are a prefix, the channel's key and its identifier. This channel has no key and
    // the fallback one no identifier, yet both separators stay.
    EXPECT_EQ(entry.channel.epgChannelId, QStringLiteral("plex||abc"));
    EXPECT_EQ(entry.channel.streamIcon, QString());
    EXPECT_EQ(entry.channel.link, QString());

    // Without an identifier the id stands in.
    plex::PlexChannel byId = channel("ABC");
    byId.id = QStringLiteral("abc");
    byId.key = QStringLiteral("k");
    const XChannelHistory fallback = plex::plexLiveHistoryEntry(byId, QStringLiteral("S1"), QStringLiteral("D1"),
                                                                QStringLiteral("Office · Plex"), 0);
    EXPECT_EQ(fallback.channel.streamId, 756227931);
    EXPECT_EQ(fallback.channel.epgChannelId, QStringLiteral("plex|k|"));

    // Only whole days count: 36 hours is 1.5 days and gives 1, while 3 hours give 0 and no archive
    // flag. At 0 hours the field is left unset, which must read as no archive too.
    for (const auto& [hours, archive, days] : {std::tuple{36, 1, 1}, {3, 0, 0}, {0, 0, 0}}) {
        plex::PlexChannel shifted = abc;
        if (hours > 0)
            shifted.timeshiftSeconds = hours * 3600;
        const XChannel x =
            plex::plexLiveHistoryEntry(shifted, QStringLiteral("S1"), QStringLiteral("D1"), {}, 0).channel;
        EXPECT_EQ(x.tvArchive, archive) << hours;
        EXPECT_EQ(x.tvArchiveDuration, days) << hours;
    }
}

class LiveTvHistoryWindows : public testing::Test {
protected:
    // Reads the history from the file instead of from either Globals, flushing first so that
    // pending writes are in it. The history is JSON text stored as a string inside the preferences
    // JSON, hence the second parse. The checks are EXPECT ones because a fatal gtest assertion
    // needs a function returning void.
    Json onDisk()
    {
        EXPECT_TRUE(store.flush());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const Json all = Json::parse(file.readAll().toStdString());
        const std::string key = kChannelHistoryKey.toStdString();
        return all.contains(key) ? Json::parse(all[key].get<std::string>()) : Json::array();
    }

    XChannelHistory played(const char* identifier, const char* server, const char* provider, qint64 atMs)
    {
        plex::PlexChannel made = channel(identifier);
        made.channelIdentifier = QString::fromUtf8(identifier);
        return plex::plexLiveHistoryEntry(made, QString::fromUtf8(server), QStringLiteral("D1"),
                                          QString::fromUtf8(provider), atMs);
    }

    glaze::VirtualClock clock{1'700'000'000'000};
    // Path, store, preferences and Globals are each built from the one before, so this order has
    // to stay. The two Globals act as two windows, each with its own preferences over the same
    // store.
    const QString path = korvid::test::uniquePreferencesPath();
    glaze::PreferencesStore store{path};
    glaze::Preferences firstPrefs{store};
    glaze::Preferences secondPrefs{store};
    Globals first{clock, firstPrefs};
    Globals second{clock, secondPrefs};
};

TEST_F(LiveTvHistoryWindows, AChannelIsListedOnceWhateverItsProviderIsCalled)
{
    recordPlexLiveVisit(first, played("abc", "S1", "Office · Plex", 1));
    recordPlexLiveVisit(first, played("xyz", "S1", "Office · Plex", 2));
    recordPlexLiveVisit(first, played("abc", "S1", "Office · Plex", 3));
    // The same channel of another server is another entry.
    recordPlexLiveVisit(first, played("abc", "S2", "Home · Plex", 4));
    // The third visit replaces the first and moves the channel to the end, leaving xyz at 2, abc
    // at 3, then abc of S2 at 4.
    const Json stored = onDisk();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(XChannelHistory::fromJson(stored[0]).channel.name, QStringLiteral("xyz"));
    EXPECT_EQ(XChannelHistory::fromJson(stored[1]).timeMs, 3);
    EXPECT_EQ(XChannelHistory::fromJson(stored[2]).providerName, QStringLiteral("Home · Plex"));
    EXPECT_EQ(first.channelHistory.size(), 3u);
}

TEST_F(LiveTvHistoryWindows, AnotherWindowsEntrySurvivesAPlayHere)
{
    // The other window records first. If the play in this one wrote back only its own entries,
    // from-b would be gone.
    recordPlexLiveVisit(second, played("from-b", "S1", "Office · Plex", 1));
    recordPlexLiveVisit(first, played("from-a", "S1", "Office · Plex", 2));
    const Json stored = onDisk();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(XChannelHistory::fromJson(stored[0]).channel.name, QStringLiteral("from-b"));
    EXPECT_EQ(XChannelHistory::fromJson(stored[1]).channel.name, QStringLiteral("from-a"));
}

TEST_F(LiveTvHistoryWindows, FiftyEntriesAndANewOneDropTheOldest)
{
    for (int i = 0; i < 50; ++i)
        recordPlexLiveVisit(first, played(QByteArray::number(i).constData(), "S1", "Office · Plex", i));
    recordPlexLiveVisit(first, played("new", "S1", "Office · Plex", 99));
    // Entries 0 to 49 fill the list and the 51st visit pushes out 0, so 1 is now at the front and
    // new at the back.
    const Json stored = onDisk();
    ASSERT_EQ(stored.size(), 50u);
    EXPECT_EQ(XChannelHistory::fromJson(stored.front()).channel.name, QStringLiteral("1"));
    EXPECT_EQ(XChannelHistory::fromJson(stored.back()).channel.name, QStringLiteral("new"));
}

}  // namespace
}  // namespace korvid::plex_ui
