// The coverage card and the report's source cards, offscreen over a tracker in virtual time.
#include "app/coverage_views/coverage_reports.h"
#include "app/coverage_views/coverage_widgets.h"
#include "app/coverage_views/epg_coverage_indicator.h"
#include "app/coverage_views/provider_coverage_card.h"
#include "glaze/ui/theme.h"
#include "tests/coverage_views/coverage_window.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace korvid::coverage_views {
namespace {

// Both views are built on a tracker that has not checked yet, so every text here is a starting
// value. No channels and no programmes must read as 0.0%, although 0/0 has no ratio of its own.
// The current figure carries no baseline in brackets, and the warning and the last check stay
// empty instead of showing a placeholder.
TEST(CoverageCard, BeforeAnyCheckShowsZerosNoCoverageAndNoProviders)
{
    test::CoverageWindow window;
    EpgCoverageIndicator card(window.services());
    CoverageReports reports(window.services());
    EXPECT_EQ(card.currentText(), QStringLiteral("Current: 0.0%"));
    EXPECT_EQ(card.channelsText(), QStringLiteral("Channels: 0/0"));
    EXPECT_EQ(card.statusText(), QStringLiteral("No EPG Coverage"));
    EXPECT_EQ(card.statusIcon()->icon(), CoverageIcon::Error);
    // The expected colour is read from the card's own theme, so the test holds for whatever
    // palette the window carries.
    EXPECT_EQ(card.statusIcon()->colour(), glaze::Theme::of(&card).colours().error);
    EXPECT_EQ(card.actionButton()->text(), QStringLiteral("Check"));
    EXPECT_FALSE(card.showsSpinner());
    EXPECT_EQ(card.warningText(), QString());
    EXPECT_EQ(card.lastCheckedText(), QString());
    EXPECT_TRUE(reports.showsNoProviders());
    EXPECT_TRUE(reports.providerCards().empty());
}

// The first check finds 80 of 100 channels covered and makes 80.0% the baseline. The second finds
// 50 of 100, which starts a download, and the card is read once while that runs and once after it
// has ended.
TEST(CoverageCard, ADropShowsTheSpinnerDuringTheUpdateThenOffersAnUpdateWithItsWarning)
{
    test::CoverageWindow window;
    // Keeps the download open for a minute of virtual time, so the updating state can still be
    // read after check() returns.
    window.downloadMs = 60'000;
    EpgCoverageIndicator card(window.services());
    window.setSources({{QStringLiteral("A"), 100, 80}});
    window.check();
    // The first check sets the baseline from its own result, so both figures are equal and there
    // is no drop to warn about.
    EXPECT_EQ(card.currentText(), QStringLiteral("Current: 80.0% (Baseline: 80.0%)"));
    EXPECT_EQ(card.statusIcon()->icon(), CoverageIcon::SignalFull);
    EXPECT_EQ(card.lastCheckedText(), QStringLiteral("Last checked: Just now"));

    window.setSources({{QStringLiteral("A"), 100, 50}});
    window.advance(4 * 60 * 1000);  // past the start-up wait, so the drop downloads
    window.check();
    ASSERT_TRUE(window.tracker.isUpdating());
    EXPECT_TRUE(card.showsSpinner());
    EXPECT_EQ(card.statusText(), QStringLiteral("Updating EPG..."));
    EXPECT_EQ(card.statusIcon()->icon(), CoverageIcon::Download);

    // The limit of 70'000 leaves room for the 60'000 ms that the download sleeps.
    ASSERT_TRUE(window.runUntil([&] { return !window.tracker.isUpdating(); }, 70'000));
    EXPECT_FALSE(card.showsSpinner());
    // The scripted download only counts itself and sleeps, so the sources stay at 50 of 100. The
    // drop therefore outlives the update, and the card goes on to offer another one.
    EXPECT_EQ(card.currentText(), QStringLiteral("Current: 50.0% (Baseline: 80.0%)"));
    // The drop is counted in percentage points against the baseline: 80.0 - 50.0 = 30.0, not the
    // 37.5% that the loss would be relative to 80.
    EXPECT_EQ(card.statusText(), QStringLiteral("EPG Update Needed (30.0% drop)"));
    EXPECT_EQ(card.statusIcon()->icon(), CoverageIcon::Warning);
    EXPECT_EQ(card.warningText(), QStringLiteral("EPG coverage dropped by 30.0%. Update recommended."));
    EXPECT_EQ(card.actionButton()->text(), QStringLiteral("Update EPG"));
    // The last check was made before the 60-second download began, so its age has reached one
    // whole minute by now.
    EXPECT_EQ(card.lastCheckedText(), QStringLiteral("Last checked: 1m ago"));

    // The check above caused the first download, so the click must bring the count to two. The
    // count rises when a download begins, so the wait need not last until it ends.
    QTest::mouseClick(card.actionButton(), Qt::LeftButton);
    EXPECT_TRUE(window.runUntil([&] { return window.downloads == 2; }));
}

// The braces of a state hold, in this order, updating, checking, update needed and the coverage in
// percent.
struct LookCase {
    const char* name;
    TrackerState state;
    StatusLook look;
};

class StatusLooks : public testing::TestWithParam<LookCase> {};

TEST_P(StatusLooks, TheFirstRowThatAppliesGivesIconAndColour)
{
    EXPECT_EQ(statusLook(GetParam().state), GetParam().look);
}

INSTANTIATE_TEST_SUITE_P(
    CoverageCard, StatusLooks,
    testing::Values(
        LookCase{"UpdatingFirst", {true, true, true, 0}, {CoverageIcon::Download, CoverageTone::Blue}},
        LookCase{"Checking", {false, true, true, 0}, {CoverageIcon::Search, CoverageTone::Grey}},
        LookCase{
            "UpdateNeededEvenWithoutCoverage", {false, false, true, 0}, {CoverageIcon::Warning, CoverageTone::Orange}},
        LookCase{"NoCoverage", {false, false, false, 0}, {CoverageIcon::Error, CoverageTone::Red}},
        LookCase{"BelowHalf", {false, false, false, 49.9}, {CoverageIcon::SignalOneBar, CoverageTone::Orange}},
        LookCase{"Half", {false, false, false, 50}, {CoverageIcon::SignalTwoBars, CoverageTone::Amber}},
        LookCase{"Eighty", {false, false, false, 80}, {CoverageIcon::SignalFull, CoverageTone::Green}}),
    korvid::test::CaseName());

// Tones are names without a colour of their own. Comparing with the theme's entries instead of
// fixed colours keeps this test valid when the palette changes.
TEST(CoverageCard, TonesComeFromTheWindowsTheme)
{
    const glaze::Theme theme;
    EXPECT_EQ(toneColour(CoverageTone::Blue, theme), theme.colours().info);
    EXPECT_EQ(toneColour(CoverageTone::Orange, theme), theme.colours().warning);
    EXPECT_EQ(toneColour(CoverageTone::Red, theme), theme.colours().error);
    EXPECT_EQ(toneColour(CoverageTone::Green, theme), theme.colours().accent);
    EXPECT_EQ(toneColour(CoverageTone::Grey, theme), theme.colours().inactive);
}

// Cards are handed this moment as their present, so the ages they show do not depend on when the
// test runs.
const QDateTime kCardNow = QDateTime::fromMSecsSinceEpoch(korvid::test::kGuideNowMs);

// The texts are listed in the order the card shows them. A line without data is left out entirely,
// so the length of the list is part of what is checked.
struct SourceCase {
    const char* name;
    SourceCoverage source;
    QStringList texts;
    CoverageTone tone;
    std::optional<CoverageTone> refresh;  // none: no refresh line
};

class SourceCards : public testing::TestWithParam<SourceCase> {};

TEST_P(SourceCards, ShowTheFiguresTheCacheAgeAndTheDrop)
{
    const ProviderCoverageCard card(GetParam().source, kCardNow);
    EXPECT_EQ(card.texts(), GetParam().texts);
    EXPECT_EQ(card.tone(), GetParam().tone);
    if (GetParam().refresh) {
        // Stops the test before the null pointer would be used for the colour on the next line.
        ASSERT_NE(card.refreshLine(), nullptr);
        EXPECT_EQ(labelColour(card.refreshLine()), toneColour(*GetParam().refresh, glaze::Theme::of(&card)));
    } else {
        EXPECT_EQ(card.refreshLine(), nullptr);
    }
}

// In UTC, as every test runs.
QString cacheLine(const char* relative, qint64 secondsAgo)
{
    // The date is worked out from the same moment and offset as the source's cache time, so only
    // the relative wording is written by hand in the cases.
    return QStringLiteral("Cache: ") + QString::fromUtf8(relative) + QStringLiteral(" (") +
           kCardNow.addSecs(-secondsAgo).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QLatin1Char(')');
}

// Eight of ten channels give 80%, equal to the baseline, so no drop line appears and the age of
// the cache is the one thing that varies between these cases.
SourceCoverage withCache(qint64 secondsAgo)
{
    return {QStringLiteral("A"), 80, 80, 10, 8, kCardNow.addSecs(-secondsAgo)};
}

// A cache is due for refresh at six hours: an age of 5 h 30 min leaves 30m and is orange, an age
// of 2 h leaves 4h and is grey, and 6 h is due now. The drop case is 80 - 55 = 25.0. A baseline of
// 0 means there is none, so the last two cases show neither a baseline nor a drop line.
INSTANTIATE_TEST_SUITE_P(
    CoverageCard, SourceCards,
    testing::Values(SourceCase{"SixHoursOldNeedsRefreshNow",
                               withCache(6 * 3600),
                               {QStringLiteral("A"), QStringLiteral("80.0%"), QStringLiteral("Channels: 8/10"),
                                QStringLiteral("Baseline: 80.0%"), cacheLine("6 hours ago", 6 * 3600),
                                QStringLiteral("Refresh: needed now")},
                               CoverageTone::Green,
                               CoverageTone::Orange},
                    SourceCase{"HalfAnHourLeftIsOrange",
                               withCache(5 * 3600 + 1800),
                               {QStringLiteral("A"), QStringLiteral("80.0%"), QStringLiteral("Channels: 8/10"),
                                QStringLiteral("Baseline: 80.0%"), cacheLine("5 hours ago", 5 * 3600 + 1800),
                                QStringLiteral("Refresh: in 30m")},
                               CoverageTone::Green,
                               CoverageTone::Orange},
                    SourceCase{"FourHoursLeftIsGrey",
                               withCache(2 * 3600),
                               {QStringLiteral("A"), QStringLiteral("80.0%"), QStringLiteral("Channels: 8/10"),
                                QStringLiteral("Baseline: 80.0%"), cacheLine("2 hours ago", 2 * 3600),
                                QStringLiteral("Refresh: in 4h")},
                               CoverageTone::Green,
                               CoverageTone::Grey},
                    SourceCase{"ADropOfTwentyFiveIsOrangeAndShown",
                               {QStringLiteral("A"), 55, 80, 20, 11, std::nullopt},
                               {QStringLiteral("A"), QStringLiteral("55.0%"), QStringLiteral("Channels: 11/20"),
                                QStringLiteral("Baseline: 80.0%"), QStringLiteral("Drop: 25.0%")},
                               CoverageTone::Orange,
                               std::nullopt},
                    SourceCase{"NoBaselineNoDropAndRedWithoutCoverage",
                               {QStringLiteral("A"), 0, 0, 20, 0, std::nullopt},
                               {QStringLiteral("A"), QStringLiteral("0.0%"), QStringLiteral("Channels: 0/20")},
                               CoverageTone::Red,
                               std::nullopt},
                    SourceCase{"MarkupInANameIsShownAsItsCharacters",
                               {QStringLiteral("<b>TV</b>"), 25, 0, 4, 1, std::nullopt},
                               {QStringLiteral("<b>TV</b>"), QStringLiteral("25.0%"), QStringLiteral("Channels: 1/4")},
                               CoverageTone::Orange,
                               std::nullopt}),
    korvid::test::CaseName());

TEST(CoverageCard, NamesAreNeverMarkupAndSourcesComeByName)
{
    test::CoverageWindow window;
    // The sources are given in the reverse of the expected order. The character < sorts before z,
    // so the marked-up name must come first.
    window.setSources({{QStringLiteral("zeta"), 4, 4}, {QStringLiteral("<b>TV</b>"), 4, 1}});
    window.check();
    CoverageReports reports(window.services());
    const std::vector<ProviderCoverageCard*> cards = reports.providerCards();
    ASSERT_EQ(cards.size(), 2u);
    auto* name = cards[0]->findChild<QLabel*>(QStringLiteral("ProviderName"));
    EXPECT_EQ(name->text(), QStringLiteral("<b>TV</b>"));
    // A QLabel left at its default format detects tags and would show a bold TV, so the format has
    // to be plain text explicitly.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(cards[1]->findChild<QLabel*>(QStringLiteral("ProviderName"))->text(), QStringLiteral("zeta"));
    const QStringList rows = reports.overallRows();
    ASSERT_FALSE(rows.isEmpty());
    // Four channels of zeta and one of the other source are covered, 5 of 8 in all, which is
    // 62.5%.
    EXPECT_EQ(rows.front(), QStringLiteral("overallBaseline: 62.5"));
    EXPECT_EQ(rows.size(), 14) << "every key of the report but the four per-source maps";
    EXPECT_TRUE(rows.contains(QStringLiteral("totalChannels: 8")));
    // A null value is shown as a dash. This tracker has no guide update behind it, so it has no
    // time to give.
    EXPECT_TRUE(rows.contains(QStringLiteral("lastUpdate: —")));
}

}  // namespace
}  // namespace korvid::coverage_views
