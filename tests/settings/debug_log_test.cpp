// The debug log page offscreen: the rows follow the window's log, the buttons, the keys and the colours.
#include "tests/settings/settings_fixture.h"

#include "app/settings/debug_log_viewer.h"
#include "app/settings/log_lines_model.h"
#include "app/settings/process_memory.h"
#include "app/settings/setting_controls.h"
#include "tests/support/case_names.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QListView>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>

namespace korvid::settings::test {
namespace {

// Drives the debug log page through the fixture's window: lines go into the performance log, a
// tick of the window's clock lets the page pick them up, and the tests then read the model, the
// clipboard, the toasts or the sent reports. The fixture is a member, so every test starts with
// its own window and log. The colour rules are checked apart from the page, by calling the rule
// function on single lines.
class DebugLog : public testing::Test {
protected:
    DebugLogViewer* open() { return f.open(new DebugLogViewer(f.services()), QStringLiteral("DebugLogViewer")); }
    void appendLines(int count, const QString& prefix = QStringLiteral("line "))
    {
        // Lines are numbered from 0, so a test can tell from the first row how many were trimmed.
        for (int i = 0; i < count; ++i)
            f.performanceLog.append(prefix + QString::number(i));
    }
    // One refresh of the page, by the window's clock.
    void tick()
    {
        f.advance(1000);
        f.settle();
    }

    SettingsFixture f;
};

TEST_F(DebugLog, NewLinesShowWithinARefreshAndTheLogKeepsItsNewestFiveThousand)
{
    DebugLogViewer* page = open();
    // Watches the model's signals and indexes for the rest of the test. In this mode a broken
    // model contract is printed as a warning and does not fail the test.
    QAbstractItemModelTester tester(page->list()->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    // Attached before the first line is added, so it sees the filling as well as the trimming.
    QSignalSpy resets(page->list()->model(), &QAbstractItemModel::modelReset);
    EXPECT_EQ(page->titleCount(), QStringLiteral("(0 total)"));
    appendLines(5000);
    tick();
    EXPECT_EQ(page->list()->model()->rowCount(), 5000);
    f.performanceLog.append(QStringLiteral("the newest"));
    tick();
    EXPECT_EQ(page->list()->model()->rowCount(), 5000);
    QAbstractItemModel* model = page->list()->model();
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("line 1"));
    EXPECT_EQ(model->index(4999, 0).data().toString(), QStringLiteral("the newest"));
    // A reset would make the view drop its selection and scroll position.
    EXPECT_EQ(resets.count(), 0) << "rows are appended and trimmed, never reset";
    EXPECT_TRUE(page->bottomText().startsWith(QStringLiteral("Showing 5000 log entries  \u2022  Memory: ")));
    // The figure differs from run to run, so only its shape is checked: digits, one decimal and
    // the unit.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d MB$")).match(formatMemory(residentBytes())).hasMatch());
    EXPECT_EQ(formatMemory(std::nullopt), QStringLiteral("N/A"));
}

TEST_F(DebugLog, TheLoggersLinesShowMaskedWithinARefresh)
{
    f.globals.logger().setLineSink([this](const QString& line) { f.performanceLog.append(line); });
    DebugLogViewer* page = open();
    // With the sink already set, opening the page may log lines of its own, so the two new ones
    // are counted from here.
    const int before = page->list()->model()->rowCount();
    // A line as a careless caller would write it, credentials and all: the logger masks it before it prints it or
    // hands it to the sink, which is what this test holds it to.
    f.globals.logger().logI(QStringLiteral("Fetching http://tv.example/get.php?username=alice&password=s3cret"));
    f.globals.logger().logW(QStringLiteral("Guide late"));
    tick();
    QAbstractItemModel* model = page->list()->model();
    ASSERT_GE(model->rowCount(), before + 2);
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row)
        shown.append(model->index(row, 0).data().toString());
    // value(0) gives an empty string when no row matches, so the check below fails without an
    // invalid index.
    const QString fetch = shown.filter(QStringLiteral("Fetching")).value(0);
    EXPECT_TRUE(fetch.contains(QStringLiteral("Fetching http://tv.example/get.php?username="))) << fetch.toStdString();
    // All rows are searched, not just the fetched one, so a credential that turned up in another
    // line would fail as well.
    EXPECT_FALSE(shown.join(u'\n').contains(QStringLiteral("s3cret")));
    EXPECT_FALSE(shown.join(u'\n').contains(QStringLiteral("alice")));
    EXPECT_TRUE(shown.last().endsWith(QStringLiteral("] Guide late")));
}

TEST_F(DebugLog, LeftAndRightMoveBetweenTheButtonsAndStopAtTheEnds)
{
    DebugLogViewer* page = open();
    // The first button has the focus on opening. From there the presses give 0, 1, 2, 2 and 1: the
    // ends hold and do not wrap round.
    EXPECT_EQ(f.focused(), page->button(0));
    f.press(Qt::Key_Left);
    EXPECT_EQ(page->currentButton(), 0);
    f.press(Qt::Key_Right);
    f.press(Qt::Key_Right);
    EXPECT_EQ(f.focused(), page->button(2));
    f.press(Qt::Key_Right);
    EXPECT_EQ(page->currentButton(), 2);
    f.press(Qt::Key_Left);
    EXPECT_EQ(f.focused(), page->button(1));
}

TEST_F(DebugLog, CopyFillsTheClipboardAndClearEmptiesThisWindowsLogOnly)
{
    PerformanceLog otherWindow;
    otherWindow.append(QStringLiteral("other"));
    appendLines(3);
    DebugLogViewer* page = open();
    // One step right of the first button is the copy button; the next Right reaches the clear
    // button.
    f.press(Qt::Key_Right);
    f.press(Qt::Key_Return);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("line 0\nline 1\nline 2"));
    EXPECT_EQ(f.toasts.last(), QStringLiteral("Logs copied to clipboard"));
    f.press(Qt::Key_Right);
    f.press(Qt::Key_Return);
    EXPECT_EQ(f.performanceLog.size(), 0);
    // There is no tick() after the press: clearing empties the rows without waiting for the next
    // refresh.
    EXPECT_EQ(page->list()->model()->rowCount(), 0);
    EXPECT_EQ(otherWindow.size(), 1);
    EXPECT_EQ(f.toasts.last(), QStringLiteral("Logs cleared"));
}

TEST_F(DebugLog, SendHandsTheLogOverOnlyWhileReportingIsOn)
{
    appendLines(2);
    open();
    f.press(Qt::Key_Return);
    EXPECT_TRUE(f.reports.isEmpty());
    ASSERT_FALSE(f.toasts.isEmpty());
    EXPECT_TRUE(f.toasts.last().startsWith(QStringLiteral("Error reporting is off")));
    // Changed while the page is open, so the page has to read the setting at each press and not
    // once when it is built.
    f.globals.settings.errorReportingEnabled = true;
    f.press(Qt::Key_Return);
    // Exactly one report: the refused press before it must not have queued anything.
    EXPECT_EQ(f.reports, QStringList{QStringLiteral("line 0\nline 1")});
    EXPECT_EQ(f.toasts.last(), QStringLiteral("Logs sent to server"));
}

TEST_F(DebugLog, UpStopsFollowingTheEnd)
{
    // Enough rows to overflow the list. Together with the 50 added later they stay far below the
    // limit of 5000, so no trimming at the top moves the rows.
    appendLines(400);
    DebugLogViewer* page = open();
    tick();
    QScrollBar* bar = page->list()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    f.press(Qt::Key_Up);
    EXPECT_FALSE(page->isFollowing());
    const int kept = bar->value();
    appendLines(50, QStringLiteral("more "));
    tick();
    // The new rows lengthen the range, but the position stays because Up ended the following.
    EXPECT_EQ(bar->value(), kept);
    f.press(Qt::Key_Escape);
    EXPECT_EQ(f.depth(), 1);
}

TEST_F(DebugLog, MarkupInALineShowsAsText)
{
    f.performanceLog.append(QStringLiteral("<b>x</b>"));
    DebugLogViewer* page = open();
    // The model must return the line character for character, with the tags neither escaped nor
    // stripped.
    EXPECT_EQ(page->list()->model()->index(0, 0).data().toString(), QStringLiteral("<b>x</b>"));
}

struct ColourCase {
    const char* name;
    QString line;
    QColor colour;
};

class LineColour : public testing::TestWithParam<ColourCase> {};

// The order of the rules matters. "error: load took 5 ms" fits both the error and the timing rule
// and must come out in the error colour. The timing rule needs both words: "it took long" has no
// "ms" and stays white.
TEST_P(LineColour, FollowsTheFirstMatchingRule)
{
    EXPECT_EQ(logLineColour(GetParam().line), GetParam().colour);
}

INSTANTIATE_TEST_SUITE_P(Settings, LineColour,
                         testing::Values(ColourCase{"ErrorBeforeTiming", QStringLiteral("error: load took 5 ms"),
                                                    QColor(244, 67, 54)},
                                         ColourCase{"Error", QStringLiteral("Error in x"), QColor(244, 67, 54)},
                                         ColourCase{"Warning", QStringLiteral("a warning"), QColor(255, 235, 59)},
                                         ColourCase{"Guide", QStringLiteral("EPG loaded"), QColor(129, 212, 250)},
                                         ColourCase{"Timing", QStringLiteral("parse took 12 ms"), QColor(76, 175, 80)},
                                         ColourCase{"TookWithoutMs", QStringLiteral("it took long"), QColor(Qt::white)},
                                         ColourCase{"Plain", QStringLiteral("hello"), QColor(Qt::white)}),
                         korvid::test::CaseName());

}  // namespace
}  // namespace korvid::settings::test
