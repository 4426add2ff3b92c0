// The window's guide announcements in virtual time: batching, throttling and the refresh of the current-programme
// cache on every pass.
#include "app/catalogue/load_progress.h"
#include "app/epg/epg_cache.h"
#include "app/epg/epg_notifications.h"
#include "tests/epg/test_window.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <utility>
#include <vector>

namespace korvid {
namespace {

using Emission = std::pair<qint64, QString>;  // ms from the start of the script, announced id

// Records what the guide notifier announces and when, so that batching can be compared to the
// millisecond. The parameterised scripts play timed steps against the virtual clock and compare
// the whole list of emissions, while two plain tests look at the cache refresh and at the
// throttled notifier. Both the clock and the event loop have to be moved for an announcement to
// arrive, which advanceTo does together. The notifications object works on the window, cache and
// progress notifier declared before it, so that order of members must stay.
class EpgNotificationsTest : public testing::Test {
protected:
    EpgNotificationsTest()
    {
        notifications.onEpgUpdate().listen(&context,
                                           [this](const QString& id) { emitted.emplace_back(elapsed(), id); });
    }

    // The window's clock starts at kGuideNowMs, so the difference is the time since the start of
    // the script.
    qint64 elapsed() const { return window.clock.nowMs() - test::kGuideNowMs; }
    // Takes a time on the script's scale and not a duration, so steps must be listed in ascending
    // order. A step at the current time advances by zero and still delivers pending events.
    void advanceTo(qint64 ms)
    {
        window.clock.advance(ms - elapsed());
        QCoreApplication::processEvents();
    }

    test::TestWindow window;
    EpgCache cache{window.globals};
    ProgressiveUINotifier progress{window.clock, window.globals.logger()};
    EpgNotifications notifications{window.globals, cache, progress};
    QObject context;
    std::vector<Emission> emitted;
};

struct Step {
    qint64 atMs;
    QString id;
    bool streamed = false;  // queued as a streamed item instead of announced
};

struct ScriptCase {
    std::string name;
    std::vector<Step> steps;
    std::vector<Emission> expected;  // by 2 s after the start
};

// Gives distinct ids c0, c1 and so on, all at the same moment, so that only their number decides
// how they are announced.
std::vector<Step> ids(qint64 atMs, int count, bool streamed)
{
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i)
        steps.push_back({atMs, QStringLiteral("c%1").arg(i), streamed});
    return steps;
}

std::vector<Step> join(std::vector<Step> first, const std::vector<Step>& rest)
{
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

class EpgNotificationScripts : public EpgNotificationsTest, public testing::WithParamInterface<ScriptCase> {};

// The run ends at 2000 ms, well after the latest expected emission at 800, so a surplus
// announcement would show up in the comparison too.
TEST_P(EpgNotificationScripts, AnnounceWhatTheScriptExpects)
{
    for (const Step& step : GetParam().steps) {
        advanceTo(step.atMs);
        if (step.streamed)
            notifications.queueStreamedEpgNotification(step.id);
        else
            notifications.notifyEpgUpdate(step.id);
        // Delivers what the step caused before the clock moves on; otherwise the listener would
        // stamp it with a later time.
        QCoreApplication::processEvents();
    }
    advanceTo(2000);
    EXPECT_EQ(emitted, GetParam().expected);
}

// The first id goes out at once, and later ones wait until 500 ms have passed since the latest:
// ids at 100 and 300 leave at 800. More than ten waiting ids become one "all". Streamed ids are
// first gathered for 150 ms. Twenty-one collapse there into one "all", while twenty are passed on
// singly: c0 leaves at 150 and the other nineteen, again more than ten, become "all" at 650.
INSTANTIATE_TEST_SUITE_P(
    Epg, EpgNotificationScripts,
    testing::Values(
        ScriptCase{"FirstAnnouncementGoesOutAtOnce", {{0, QStringLiteral("a")}}, {{0, QStringLiteral("a")}}},
        ScriptCase{"TwoIds200MsApartGoOutTogether500MsAfterTheSecond",
                   {{0, QStringLiteral("x")}, {100, QStringLiteral("a")}, {300, QStringLiteral("b")}},
                   {{0, QStringLiteral("x")}, {800, QStringLiteral("a")}, {800, QStringLiteral("b")}}},
        ScriptCase{"AnIdAnnouncedTwiceGoesOutOnce",
                   {{0, QStringLiteral("x")}, {100, QStringLiteral("a")}, {200, QStringLiteral("a")}},
                   {{0, QStringLiteral("x")}, {700, QStringLiteral("a")}}},
        ScriptCase{"ElevenIdsInOneWindowBecomeAll",
                   join({{0, QStringLiteral("x")}}, ids(100, 11, false)),
                   {{0, QStringLiteral("x")}, {600, QStringLiteral("all")}}},
        ScriptCase{"TenIdsInOneWindowGoOutOneByOne",
                   join({{0, QStringLiteral("x")}}, ids(100, 10, false)),
                   {{0, QStringLiteral("x")},
                    {600, QStringLiteral("c0")},
                    {600, QStringLiteral("c1")},
                    {600, QStringLiteral("c2")},
                    {600, QStringLiteral("c3")},
                    {600, QStringLiteral("c4")},
                    {600, QStringLiteral("c5")},
                    {600, QStringLiteral("c6")},
                    {600, QStringLiteral("c7")},
                    {600, QStringLiteral("c8")},
                    {600, QStringLiteral("c9")}}},
        ScriptCase{"SingleIdsWaitBehindAPendingAll",
                   {{0, QStringLiteral("x")}, {100, QStringLiteral("all")}, {200, QStringLiteral("a")}},
                   {{0, QStringLiteral("x")}, {700, QStringLiteral("all")}}},
        ScriptCase{"TwentyOneStreamedIdsBecomeOneAll", ids(0, 21, true), {{150, QStringLiteral("all")}}},
        ScriptCase{"TwentyStreamedIdsAreAnnouncedOneByOne",
                   ids(0, 20, true),
                   {{150, QStringLiteral("c0")}, {650, QStringLiteral("all")}}}),
    test::CaseName());

// Every pass rebuilds the current-programme cache from the catalogue; without a pass it keeps what it had.
TEST_F(EpgNotificationsTest, EveryPassRefreshesTheCurrentProgrammeCache)
{
    // Programme times are in seconds, the clock in milliseconds. The programme runs from a minute
    // ago to an hour ahead, so it stays on air throughout the test.
    const qint64 now = test::kGuideNowMs / 1000;
    window.globals.p.epgProgs[QStringLiteral("a")] = {EpgProg{QStringLiteral("On air"), {}, now - 60, now + 3600}};
    notifications.notifyEpgUpdate(QStringLiteral("a"));
    ASSERT_TRUE(cache.getCurrentProgram(QStringLiteral("a")).has_value());

    // Changes the catalogue only. The old title below proves that passing time alone does not
    // rebuild the cache.
    window.globals.p.epgProgs[QStringLiteral("a")] = {EpgProg{QStringLiteral("Next"), {}, now - 60, now + 3600}};
    // Also outlasts the wait that follows the first announcement, so the next one starts a pass at
    // once.
    advanceTo(2000);
    EXPECT_EQ(cache.getCurrentProgram(QStringLiteral("a"))->title, QStringLiteral("On air"));
    notifications.notifyEpgUpdate(QStringLiteral("all"));
    EXPECT_EQ(cache.getCurrentProgram(QStringLiteral("a"))->title, QStringLiteral("Next"));
}

TEST_F(EpgNotificationsTest, TheCataloguesThrottledNotifierAnnouncesAll)
{
    // No time is advanced, so the emission at 0 ms shows that the first call is not delayed.
    notifications.throttledEpgNotifier().notify();
    QCoreApplication::processEvents();
    EXPECT_EQ(emitted, (std::vector<Emission>{{0, QStringLiteral("all")}}));
    // Both accessors must give the same object, since a second notifier would throttle separately.
    EXPECT_EQ(notifications.existingThrottledEpgNotifier(), &notifications.throttledEpgNotifier());
}

}  // namespace
}  // namespace korvid
