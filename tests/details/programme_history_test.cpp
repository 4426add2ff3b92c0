// The programme history: which programmes are listed, their time texts, the dialog's keys and close button, and
// jumps that change the globals only once the switch has happened.
#include "app/details/live_tv_history_dialog.h"
#include "app/details/programme_history.h"
#include "glaze/ui/navigator.h"
#include "tests/details/details_fixture.h"
#include "tests/support/case_names.h"

#include <QPushButton>

#include <stdexcept>

namespace korvid::test {
namespace {

// In seconds, as programme() takes its times. The functions under test take the present in
// milliseconds, so they are given kNowS * 1000.
constexpr qint64 kNowS = 1'700'000'000;

EpgProg programme(qint64 start, qint64 end, const QString& title = QStringLiteral("P"))
{
    EpgProg p;
    p.title = title;
    p.start = start;
    p.end = end;
    return p;
}

// Each of the sixty candidates lasts 900 seconds and starts 600 seconds before the previous one.
// The oldest starts 36,000 seconds ago, well inside the one-day window, so only the limit of fifty
// can drop any. The last one kept is n = 49, which starts 50 * 600 seconds before now.
TEST(ProgrammeHistory, KeepsTheFiftyNewestInTheWindow)
{
    std::vector<EpgProg> candidates;
    for (int n = 0; n < 60; ++n)
        candidates.push_back(programme(kNowS - (n + 1) * 600, kNowS - n * 600 + 300));
    const auto kept = details::availableProgrammes(candidates, kNowS * 1000, 1);
    ASSERT_EQ(kept.size(), 50u);
    EXPECT_EQ(kept.front().start, kNowS - 600) << "newest first";
    EXPECT_EQ(kept.back().start, kNowS - 50 * 600);
}

// The window is open at both ends: a programme is listed when it ends after the window's start and
// begins before now. One that ends exactly at the start or begins exactly now is dropped, and a
// single second inside either edge is enough to keep it.
TEST(ProgrammeHistory, LeavesOutTheBoundaries)
{
    const qint64 windowStart = kNowS - 86'400;
    // The two programmes to keep are passed oldest first, so the order of the result also shows
    // the sorting.
    const auto kept =
        details::availableProgrammes({programme(windowStart - 600, windowStart), programme(kNowS, kNowS + 600),
                                      programme(windowStart - 600, windowStart + 1), programme(kNowS - 1, kNowS + 600)},
                                     kNowS * 1000, 1);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].start, kNowS - 1) << "the programme on air is listed first";
    EXPECT_EQ(kept[1].end, windowStart + 1);
}

struct AgoRow {
    const char* name;
    // Negative while the programme still runs: -1500 with the fixed length of 1800 seconds means
    // it began 300 seconds ago.
    qint64 endedSecondsAgo;
    const char* ago;
    bool dated;  // the time shows month and day instead of start and end
};

class TimeAgo : public testing::TestWithParam<AgoRow> {};

// The age is counted from the programme's end and rounded down, so 47 hours give one day and 23
// hours 59 minutes give 23 hours. An end in the future counts as zero minutes. The slash is what
// tells a dated text from one with start and end times.
TEST_P(TimeAgo, CountsFromTheEnd)
{
    const EpgProg p = programme(kNowS - GetParam().endedSecondsAgo - 1800, kNowS - GetParam().endedSecondsAgo);
    EXPECT_EQ(details::timeAgo(p, kNowS * 1000), QString::fromLatin1(GetParam().ago));
    EXPECT_EQ(details::formatProgramTime(p, kNowS * 1000).contains(u'/'), GetParam().dated);
}

INSTANTIATE_TEST_SUITE_P(Ends, TimeAgo,
                         testing::Values(AgoRow{"OnAir", -1500, "0m ago", false},
                                         AgoRow{"FiftyNineMinutes", 59 * 60, "59m ago", false},
                                         AgoRow{"AnHour", 3600, "1h ago", false},
                                         AgoRow{"AlmostADay", 23 * 3600 + 59 * 60, "23h ago", false},
                                         AgoRow{"ADay", 24 * 3600, "1d ago", true},
                                         AgoRow{"FortySevenHours", 47 * 3600, "1d ago", true}),
                         CaseName());

class ProgrammeJump : public testing::Test, public DetailsWindow {
protected:
    ProgrammeJump()
    {
        channel.name = QStringLiteral("News");
        channel.streamId = 42;
        channel.epgChannelId = QStringLiteral("news.tv");
        channel.tvArchive = 1;
        channel.tvArchiveDuration = 2;
        // The jump has to find the channel by itself. It sits second in category "3", behind an
        // empty channel, so the row reported must be 1 and a row left at 0 would be noticed.
        globals.p.cats[source].insertOrAssign(QStringLiteral("3"), XCategory{});
        globals.p.chans[source][QStringLiteral("3")] = {XChannel{}, channel};
        // The globals name stream 7, never the channel's 42, so that a write by the jump shows up
        // as a change.
        globals.playbackState.providerName = QStringLiteral("Before");
        globals.playbackState.streamId = 7;
        globals.currentProviderName = QStringLiteral("Before");
        globals.currentStreamId = 7;
    }
    details::DetailsServices jumpServices()
    {
        details::DetailsServices s = services();
        // Stands in for the real switch. It notes the call before it answers, so a refused or
        // throwing switch leaves its entry too, and an exception thrown here reaches the jump
        // where it awaits the task.
        s.launchArchive = [this](ExtendedChannelInfo launch, qint64 row, qint64 targetMs) -> QCoro::Task<bool> {
            seeks.push_back({targetMs, clock.nowMs()});
            launches.push_back({launch, row});
            if (seek == Seek::Throws)
                throw std::runtime_error("the archive refused");
            co_return seek == Seek::Switches;
        };
        return s;
    }
    void jump(const QString& provider)
    {
        // Minus one stands for "not closed" and is set again before each jump, because one test
        // jumps several times and another checks that the close callback never ran.
        closedAt = -1;
        // The programme began an hour before kNowS and ended half an hour before it. The task is
        // only started here; the idle time after it leaves room for the 100 ms between the close
        // and the seek.
        glaze::startGuarded(details::jumpToProgram(jumpServices(), channel, provider,
                                                   programme(kNowS - 3600, kNowS - 1800, QStringLiteral("Noon")),
                                                   [this] { closedAt = clock.nowMs(); }),
                            {});
        idle(300);
    }

    XChannel channel;
    std::vector<std::pair<qint64, qint64>> seeks;                  // target, when
    std::vector<std::pair<ExtendedChannelInfo, qint64>> launches;  // the channel where it was found, its row
    // How the fake switch answers: true, false or an exception.
    enum class Seek { Switches, Refuses, Throws };
    Seek seek = Seek::Switches;
    qint64 closedAt = -1;
};

// The close callback and the fake switch read the same clock, so the gap can be compared exactly.
// The seek target is the programme's start turned into milliseconds.
TEST_F(ProgrammeJump, SeeksAHundredMillisecondsAfterTheCloseWithTheChannelWhereTheCatalogueHasIt)
{
    jump(source);
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_EQ(seeks[0].first, (kNowS - 3600) * 1000);
    EXPECT_EQ(seeks[0].second - closedAt, 100);
    ASSERT_EQ(launches.size(), 1u);
    // The launch names the provider and the category key under which the channel was found,
    // neither of which the channel itself was given here.
    EXPECT_EQ(launches[0].first, (ExtendedChannelInfo{channel, source, QStringLiteral("3")}));
    EXPECT_EQ(launches[0].second, 1);
    EXPECT_EQ(globals.currentStreamId, 7) << "the page named what plays instead of leaving it to playback";
    EXPECT_TRUE(toasts.contains(QStringLiteral("Jumped to \"Noon\"")));
}

// A refusal is reported with a text built from the channel's name, an exception with its own
// message, both behind the same prefix. The toasts of both rounds pile up in one fixture, but the
// reasons differ, so the first round cannot satisfy the second check.
TEST_F(ProgrammeJump, AFailedSwitchLeavesTheGlobalsAsTheyWere)
{
    const std::pair<Seek, QString> failures[] = {
        {Seek::Refuses, QStringLiteral("Could not play the archive of News")},
        {Seek::Throws, QStringLiteral("the archive refused")},
    };
    for (const auto& [failure, reason] : failures) {
        SCOPED_TRACE(reason.toStdString());
        seek = failure;
        jump(source);
        EXPECT_EQ(globals.currentStreamId, 7);
        EXPECT_EQ(globals.currentProviderName, QStringLiteral("Before"));
        EXPECT_EQ(globals.playbackState.streamId, 7);
        EXPECT_TRUE(toasts.contains(QStringLiteral("Failed to jump to program: ") + reason));
    }
}

// The channel is looked up before the dialog is closed and before any switch is asked for, so a
// failed lookup leaves the user where they were, with the dialog open and no seek noted.
TEST_F(ProgrammeJump, AnUnknownChannelToastsAndKeepsTheDialog)
{
    jump(QStringLiteral("Elsewhere"));
    EXPECT_EQ(closedAt, -1) << "the dialog stays open";
    EXPECT_TRUE(seeks.empty());
    EXPECT_EQ(globals.playbackState.streamId, 7);
    EXPECT_TRUE(
        toasts.contains(QStringLiteral("Failed to jump to program: Could not find category index for channel News")));
}

TEST_F(ProgrammeJump, TheDialogsKeysStopAtTheEndsAndBackOrItsCloseButtonClose)
{
    // The dialog lists programmes by the running clock, so these are laid around the clock's time
    // and not around kNowS.
    const qint64 now = clock.nowMs() / 1000;
    globals.p.epgProgs[channel.epgChannelId] = {programme(now - 5400, now - 3600), programme(now - 3600, now - 1800),
                                                programme(now - 1800, now + 1800)};
    int closes = 0;
    // The callback only counts and closes nothing, so the dialog is still there after Escape and
    // its button can be clicked as well.
    auto* dialog = new details::LiveTVHistoryDialog(jumpServices(), channel, source, [&closes] { ++closes; });
    kit->navigator().pushDialogRoute(dialog);
    ASSERT_TRUE(waitUntil([&] { return focused() == dialog; }, 2000));
    ASSERT_EQ(dialog->programs().size(), 3u);
    // Up on row 0 and the third Down on row 2 change nothing: the selection stops at both ends and
    // does not wrap around.
    const std::pair<Qt::Key, int> steps[] = {{Qt::Key_Up, 0}, {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2}};
    for (const auto& [key, row] : steps) {
        KitWindow::key(key);
        EXPECT_EQ(dialog->selectedIndex(), row);
    }
    EXPECT_EQ(closes, 0);
    KitWindow::key(Qt::Key_Escape);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(dialog->closeButton()->toolTip(), QStringLiteral("Close"));
    dialog->closeButton()->click();
    EXPECT_EQ(closes, 2);
    EXPECT_TRUE(seeks.empty()) << "closing jumps nowhere";
}

}  // namespace
}  // namespace korvid::test
