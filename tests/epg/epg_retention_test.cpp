// Trimming the in-memory guide under memory pressure: when a prune may run, and what it keeps.
#include "app/catalogue/memory_monitor.h"
#include "app/epg/epg_retention.h"
#include "tests/epg/guide_builder.h"
#include "tests/epg/test_window.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvid {
namespace {

using test::kDay;
using test::kGuideNow;
using test::kHour;
using test::kMinute;
using test::programme;

// Checks the pruning of the in-memory guide from three sides: how often it may run, which
// programmes it leaves, and how the memory monitor sets it off. The first two call prune() by hand
// on a guide table filled just before; the last goes through the callbacks registered with a
// monitor. In these tests prune() returns true when programmes were removed, and false both when
// it came too early and when there was nothing to remove. Time comes from the test window's clock,
// so the pauses pass without waiting.
struct TimingCase {
    std::string name;
    qint64 minutesSinceStart;          // at the first memory event
    // Counted from the first event and not from the one before: {0, 19, 20} has gaps of 19 min and
    // 1 min.
    std::vector<qint64> eventMinutes;  // each event's time, from the first
    // Read with the same index as eventMinutes, so both lists need the same length.
    std::vector<bool> pruned;          // whether each event pruned
};

class EpgRetentionTiming : public testing::TestWithParam<TimingCase> {};

// Before each memory event a programme that ended three hours ago is in the guide; a prune removes it.
TEST_P(EpgRetentionTiming, PrunesAtMostEveryHalfHourAndNotInTheFirstHalfHour)
{
    test::TestWindow window;
    // The age is made by putting the start into the past and not by moving the clock, so the first
    // event always falls on the clock's starting time.
    EpgRetention retention(window.globals,
                           QDateTime::fromSecsSinceEpoch(kGuideNow - GetParam().minutesSinceStart * kMinute));
    qint64 elapsed = 0;
    for (size_t i = 0; i < GetParam().eventMinutes.size(); ++i) {
        // The clock moves by a difference while the case lists times from the first event, hence
        // the subtraction. For {0, 19, 20} it advances by 0, 19 and 1 min, converted to
        // milliseconds.
        window.clock.advance((GetParam().eventMinutes[i] - elapsed) * kMinute * 1000);
        elapsed = GetParam().eventMinutes[i];
        const qint64 now = window.clock.nowMs() / 1000;
        // Filled anew before each event; otherwise a prune after a successful one would find
        // nothing to remove and look as if it had been held back. The first programme is beyond
        // the 2 h of past that are kept, the second is on air.
        window.globals.p.epgProgs[QStringLiteral("x")] = {programme(now - 4 * kHour, now - 3 * kHour),
                                                          programme(now - kHour, now + kHour)};
        EXPECT_EQ(retention.prune(), GetParam().pruned[i]) << "event " << i;
        EXPECT_EQ(window.globals.p.epgProgs.find(QStringLiteral("x"))->size(), GetParam().pruned[i] ? 1u : 2u)
            << "event " << i;
    }
}

// With a start 10 min back, the events at 0, 19 and 20 come 10, 29 and 30 min after it: only the
// last prunes, so exactly 30 is enough, and the refused events before it do not restart the wait.
// Between two prunes the same limit holds: 20 min apart is refused, 30 is allowed.
INSTANTIATE_TEST_SUITE_P(Epg, EpgRetentionTiming,
                         testing::Values(TimingCase{"TenMinutesAfterStart", 10, {0}, {false}},
                                         TimingCase{"ThirtyOneMinutesAfterStart", 31, {0}, {true}},
                                         TimingCase{
                                             "StartPauseEndsAtThirtyMinutes", 10, {0, 19, 20}, {false, false, true}},
                                         TimingCase{"CriticalEventRunsTheCallbackTwice", 31, {0, 0}, {true, false}},
                                         TimingCase{"TwoEventsTwentyMinutesApart", 31, {0, 20}, {true, false}},
                                         TimingCase{"AgainAfterHalfAnHour", 31, {0, 30}, {true, true}}),
                         test::CaseName());

struct KeepCase {
    std::string name;
    std::vector<qint64> archiveDays;  // live channels showing guide channel "a" with catch-up of these depths
    qint64 start;                     // the programme, from now
    qint64 end;
    bool kept;
};

class EpgRetentionWindow : public testing::TestWithParam<KeepCase> {};

TEST_P(EpgRetentionWindow, KeepsTheGuideWindowAndTheDeepestArchive)
{
    test::TestWindow window;
    Globals& globals = window.globals;
    std::vector<XChannel> live;
    for (qint64 days : GetParam().archiveDays)
        live.push_back(test::liveChannel(QStringLiteral("a"), 1, days));
    // Present in every case. If its 30 days counted, the cases expecting an ended programme to go
    // would keep it.
    live.push_back(test::liveChannel(QStringLiteral("a"), 0, 30));  // without tv_archive 1 its depth does not count
    globals.p.chans[QStringLiteral("src")][QStringLiteral("1")] = live;
    globals.p.epgProgs[QStringLiteral("a")] = {programme(kGuideNow + GetParam().start, kGuideNow + GetParam().end)};
    // On air, so it must survive each case; it shows that emptying "a" leaves other guide channels
    // alone.
    globals.p.epgProgs[QStringLiteral("b")] = {programme(kGuideNow - kHour, kGuideNow + kHour)};

    // Without a start time there is no first half hour to wait for, so this first prune runs at
    // once.
    EpgRetention retention(globals, std::nullopt);
    EXPECT_EQ(retention.prune(), !GetParam().kept);
    // A guide channel left without programmes goes.
    EXPECT_EQ(globals.p.epgProgs.find(QStringLiteral("a")) != nullptr, GetParam().kept);
    EXPECT_EQ(globals.p.epgProgs.size(), GetParam().kept ? 2 : 1);
}

// Both edges are inclusive: an end at exactly -2 h and a start at exactly +4 h stay. Here the
// depth of an archive does extend the past. With depths 2 and 5, a programme that ended 4 days ago
// stays because 5 covers it, and one that ended 6 days ago goes. The two cases list the depths in
// opposite order, so neither the first nor the last entry can be what decides.
INSTANTIATE_TEST_SUITE_P(
    Epg, EpgRetentionWindow,
    testing::Values(KeepCase{"OnAir", {}, -30 * kMinute, 30 * kMinute, true},
                    KeepCase{"EndedTwoHoursAgo", {}, -3 * kHour, -2 * kHour, true},
                    KeepCase{"EndedThreeHoursAgoWithoutArchive", {}, -4 * kHour, -3 * kHour, false},
                    KeepCase{"EndedThreeHoursAgoWithOneDayArchive", {1}, -4 * kHour, -3 * kHour, true},
                    KeepCase{"StartsInFourHours", {}, 4 * kHour, 5 * kHour, true},
                    KeepCase{"StartsInFiveHours", {}, 5 * kHour, 6 * kHour, false},
                    KeepCase{"SharedIdKeepsTheDeeperArchive", {2, 5}, -4 * kDay - kHour, -4 * kDay, true},
                    KeepCase{"SharedIdBeyondTheDeeperArchive", {5, 2}, -6 * kDay - kHour, -6 * kDay, false}),
    test::CaseName());

// A critical reading runs the prune from both callback lists of the memory monitor; the second run does nothing.
TEST(EpgRetentionMonitor, ACriticalReadingPrunesOnce)
{
    test::TestWindow window;
    window.globals.p.epgProgs[QStringLiteral("x")] = {programme(kGuideNow - 4 * kHour, kGuideNow - 3 * kHour),
                                                      programme(kGuideNow - kHour, kGuideNow + kHour)};
    EpgRetention retention(window.globals, std::nullopt);
    // The reading is fixed one byte above the critical limit, so the monitor sees a critical state
    // whenever it measures.
    MemoryMonitor monitor(window.clock, window.globals.logger(), [] { return MemoryMonitor::kCriticalBytes + 1; });
    QObject owner;
    retention.registerWithMemoryMonitor(monitor, &owner);
    // Capturing has to begin before the monitor starts: the checks follow directly, with no event
    // loop run in between, so the reading, the prune and its log line all happen inside
    // startMonitoring().
    testing::internal::CaptureStdout();
    monitor.startMonitoring();
    const QString log = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(window.globals.p.epgProgs.find(QStringLiteral("x"))->size(), 1u);
    // Counting the line shows what the size check cannot: two prunes would leave the same single
    // programme, but would log twice.
    EXPECT_EQ(log.count(QStringLiteral(
                  "EPGRetention: pruned EPG in memory. Channels 1->1, Programs 2->1 (window: -2h .. +4h)")),
              1)
        << log.toStdString();
}

}  // namespace
}  // namespace korvid
