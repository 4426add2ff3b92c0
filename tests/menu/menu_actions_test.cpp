// What the main menu's rows do, against recording stand-ins on a virtual clock.
#include "app/menu/main_menu_actions.h"
#include "tests/menu/menu_window.h"
#include "tests/support/case_names.h"

#include "glaze/guarded_task.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

namespace korvid::menu {
namespace {

// Chooses rows of the main menu and checks what follows: the recorded calls, the toasts, the
// drawer and the dialog on top. A row is found by its title and activated, then the event loop
// runs so that queued steps happen before the checks. Delayed steps wait on a virtual clock that
// the tests move themselves, which lets them check the moment just before a delay ends. Two tables
// cover the rows that ask first and the rows that clear and reload data.
void chooseRow(RightDrawerView* menu, const QString& title)
{
    MenuRow* row = test::MenuWindow::rowTitled(menu, title);
    // Ends this helper before the null row is used, but the calling test goes on, so later
    // failures there may only follow from this one.
    ASSERT_NE(row, nullptr) << title.toStdString();
    row->activate();
    QCoreApplication::processEvents();
}

TEST(CheckForUpdates, DuringAnUpdateSaysSoAndKeepsTheMenuOpen)
{
    test::MenuWindow window;
    window.updateInProgress = true;
    RightDrawerView* menu = window.openMenu();
    chooseRow(menu, QStringLiteral("Check for Updates"));

    ASSERT_EQ(window.toasts.size(), 1u);
    EXPECT_EQ(window.toasts[0], std::make_pair(QStringLiteral("An update is already in progress."), 3000));
    // The drawer staying open is also what lets the same menu be used again below.
    EXPECT_TRUE(window.drawers->isOpen(glaze::DrawerSide::End));

    window.updateInProgress = false;
    chooseRow(menu, QStringLiteral("Check for Updates"));
    // The list holds the page and nothing else, so the refused first attempt started nothing.
    EXPECT_EQ(window.calls, QStringList{QStringLiteral("page OtaUpdateDialog")});
    EXPECT_FALSE(window.drawers->isOpen(glaze::DrawerSide::End));
}

TEST(EpgCoverageDebug, ClosesTheDrawerAndPushesTheCoveragePage)
{
    test::MenuWindow window;
    RightDrawerView* menu = window.openMenu();
    chooseRow(menu, QStringLiteral("EPG Coverage Debug"));
    EXPECT_EQ(window.calls, QStringList{QStringLiteral("page EpgCoverageDebugPage")});
    EXPECT_FALSE(window.drawers->isOpen(glaze::DrawerSide::End));
}

TEST(SourceDialog, OpensAfterTheDrawerClosedAndEditsTheSourceOfItsKind)
{
    test::MenuWindow window;
    window.addSource(QStringLiteral("Box"), true, 2);
    RightDrawerView* menu = window.openMenu();
    // The title carries the channel count, so it has to match the 2 channels added above.
    chooseRow(menu, QStringLiteral("Box\n   Channels:2"));
    EXPECT_FALSE(window.drawers->isOpen(glaze::DrawerSide::End));
    // The drawer is already closed but the dialog waits for its delay, so the two never overlap at
    // this point.
    EXPECT_EQ(window.topDialog(), nullptr);

    window.advance(MainMenuActions::kSourceDialogDelayMs);
    QWidget* dialog = window.topDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("SourceDialogTitle"))->text(), QStringLiteral("Box"));
    ASSERT_NE(window.focused(), nullptr);
    // Editing has the first focus, which is why a single Return below chooses it.
    EXPECT_EQ(window.focused()->accessibleName(), QStringLiteral("Edit Provider"));

    window.press(Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.topDialog(), nullptr);
    EXPECT_EQ(window.calls, QStringList{QStringLiteral("editProvider Box")});
}

TEST(PlexServerRow, ClosesTheDrawerAndOpensTheServersDialog100MsLater)
{
    test::MenuWindow window;
    plex::PlexServer server;
    server.clientIdentifier = QStringLiteral("server-1");
    server.name = QStringLiteral("Office");
    // The server has to be known before the menu opens, or there would be no row for it.
    window.plex.syncWithServers({server});
    RightDrawerView* menu = window.openMenu();
    chooseRow(menu, QStringLiteral("Office · Plex"));
    EXPECT_FALSE(window.drawers->isOpen(glaze::DrawerSide::End));
    // One millisecond short of the delay nothing may have happened; the advance by 1 below
    // completes it.
    window.advance(MainMenuActions::kSourceDialogDelayMs - 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.calls.isEmpty());
    window.advance(1);
    QCoreApplication::processEvents();
    // The call carries the client identifier and not the name "Office" that the row shows.
    EXPECT_EQ(window.calls, QStringList{QStringLiteral("managePlexServer server-1")});
}

TEST(SourceDialog, EditingASourceRemovedMeanwhileSaysItIsNotFound)
{
    test::MenuWindow window;
    // Called directly, as a source that is gone has no row to choose. The toast names it and no
    // editor is opened.
    MainMenuActions::editProvider(window.services(), QStringLiteral("Gone"));
    ASSERT_EQ(window.toasts.size(), 1u);
    EXPECT_EQ(window.toasts[0].first, QStringLiteral("Provider not found: Gone"));
    EXPECT_TRUE(window.calls.isEmpty());
}

// A menu row that asks before it acts, the button that must have the focus, and the calls expected
// after confirming.
struct ConfirmationCase {
    const char* name;
    const char* row;
    const char* focusedButton;
    // Compared as a whole list, so the order and the absence of further calls count too.
    QStringList callsWhenConfirmed;
};

class Confirmations : public testing::TestWithParam<ConfirmationCase> {};

// Goes through the question twice in one window: Escape first, which must record nothing, then
// Return on the focused button.
TEST_P(Confirmations, FocusTheDangerButtonAndBackClosesWithoutActing)
{
    test::MenuWindow window;
    RightDrawerView* menu = window.openMenu();
    chooseRow(menu, QString::fromUtf8(GetParam().row));
    ASSERT_NE(window.topDialog(), nullptr);
    auto* button = qobject_cast<QPushButton*>(window.focused());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf8(GetParam().focusedButton));

    window.press(Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.topDialog(), nullptr);
    // Must be empty here, as the same list is compared in full after the second round.
    EXPECT_TRUE(window.calls.isEmpty()) << window.calls.join(u',').toStdString();

    // The menu is opened afresh for the second round and the pointer replaced, so the row is
    // looked up in the new one.
    menu = window.openMenu();
    chooseRow(menu, QString::fromUtf8(GetParam().row));
    window.press(Qt::Key_Return);
    QCoreApplication::processEvents();
    // A second pass runs work that was queued only during the first.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.topDialog(), nullptr);
    EXPECT_EQ(window.calls, GetParam().callsWhenConfirmed);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Confirmations,
    testing::Values(ConfirmationCase{"Reset", "Reset App", "Yes, Reset", {QStringLiteral("resetApp")}},
                    ConfirmationCase{"Exit", "Exit App", "Exit", {QStringLiteral("performAppExit")}},
                    ConfirmationCase{"CacheFiles",
                                     "Clear All Cache Files",
                                     "Clear All Files",
                                     {QStringLiteral("emptyFileCaches"), QStringLiteral("clearEpgCache"),
                                      QStringLiteral("reloadSources"), QStringLiteral("loadEpgInBackground"),
                                      QStringLiteral("resetCoverageBaseline")}}),
    test::CaseName());

// A row that acts at once, with the calls it makes, its effect on the catalogue and its closing
// toast.
struct ProcedureCase {
    const char* name;
    const char* row;
    QStringList calls;  // before the coverage check
    // Tells apart the procedures that drop the channels from those that touch the guide alone.
    bool clearsCatalogue;
    const char* lastToast;
};

class Procedures : public testing::TestWithParam<ProcedureCase> {};

TEST_P(Procedures, RunTheirStepsAndCheckCoverageTenSecondsLater)
{
    test::MenuWindow window;
    // Gives the catalogue 3 channels, so that finding it empty afterwards means the procedure
    // cleared it.
    window.addSource(QStringLiteral("Box"), true, 3);
    window.globals.p.epgProgs[QStringLiteral("g1")].resize(2);
    RightDrawerView* menu = window.openMenu();
    chooseRow(menu, QString::fromUtf8(GetParam().row));

    EXPECT_EQ(window.calls, GetParam().calls);
    EXPECT_EQ(window.globals.p.chans.empty(), GetParam().clearsCatalogue);
    ASSERT_FALSE(window.toasts.empty());
    // Only the last toast is compared, so a procedure may show others on the way.
    EXPECT_EQ(window.toasts.back().first, QString::fromUtf8(GetParam().lastToast));

    window.advance(MainMenuActions::kCoverageCheckDelayMs - 1);
    // One millisecond before the delay ends the list must be unchanged; the next advance brings
    // the coverage check as its last entry.
    EXPECT_EQ(window.calls, GetParam().calls);
    window.advance(1);
    EXPECT_EQ(window.calls.last(), QStringLiteral("checkCurrentCoverage ignoreDisable=1"));
}

// The rows come in pairs. The two guide rows make the same three calls and differ only in their
// toast. The two full ones empty the file caches first, reload the sources before the guide and
// clear the catalogue. Resetting the baseline is the last call in each.
INSTANTIATE_TEST_SUITE_P(
    Rows, Procedures,
    testing::Values(ProcedureCase{"RefreshGuide",
                                  "Refresh Guide Data (EPG)",
                                  {QStringLiteral("clearEpgCache"), QStringLiteral("loadEpgInBackground"),
                                   QStringLiteral("resetCoverageBaseline")},
                                  false,
                                  "Refreshing Guide Data..."},
                    ProcedureCase{"ClearGuideCache",
                                  "Clear EPG Cache",
                                  {QStringLiteral("clearEpgCache"), QStringLiteral("loadEpgInBackground"),
                                   QStringLiteral("resetCoverageBaseline")},
                                  false,
                                  "EPG Cache Cleared. Reloading guide data..."},
                    ProcedureCase{"ClearAllCaches",
                                  "Clear All Caches",
                                  {QStringLiteral("emptyFileCaches"), QStringLiteral("clearEpgCache"),
                                   QStringLiteral("reloadSources"), QStringLiteral("loadEpgInBackground"),
                                   QStringLiteral("resetCoverageBaseline")},
                                  true,
                                  "All caches cleared. Reloading providers and guide..."},
                    ProcedureCase{"ForceRedownload",
                                  "Refresh Cache (Force Redownload)",
                                  {QStringLiteral("emptyFileCaches"), QStringLiteral("clearEpgCache"),
                                   QStringLiteral("reloadSources"), QStringLiteral("loadEpgInBackground"),
                                   QStringLiteral("resetCoverageBaseline")},
                                  true,
                                  "Cache refresh completed!"}),
    test::CaseName());

TEST(RefreshGuide, EmptiesTheGuideButKeepsTheChannels)
{
    test::MenuWindow window;
    window.addSource(QStringLiteral("Box"), true, 3);
    // Two programmes are put in, so an empty guide at the end is the work of the refresh.
    window.globals.p.epgProgs[QStringLiteral("g1")].resize(2);
    // Started directly and not through the menu, so only the procedure's own effect on the data is
    // measured.
    glaze::startGuarded(MainMenuActions::refreshGuide(window.services()), {});
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.globals.p.epgProgs.empty());
    EXPECT_FALSE(window.globals.p.chans.empty());
}

}  // namespace
}  // namespace korvid::menu
