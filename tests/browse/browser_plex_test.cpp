// The browser's Plex entries: the section rows of the linked servers, what a press or a highlight of one does, and
// how the rows follow the registry while the browser is open.
#include "app/plex_client/plex_provider_registry.h"
#include "glaze/guarded_task.h"
#include "tests/browse/browser_fixture.h"

#include <QDir>

namespace korvid::test {
namespace {

// Adds a Plex registry and recorders to the browser fixture. Openings of grids and live TV end up
// in lists instead of opening pages, so tests can compare what would have been opened. Tests
// usually load the registry, link a server and then open the browser.
class BrowserPlex : public BrowserFixture {
public:
    // Built from the base fixture's prefs, logger and clock, which exist by then because a base
    // class is constructed before the members of a derived one.
    plex::PlexProviderRegistry registry{prefs, logger, window.clock};
    QStringList toasts;
    std::vector<browse::PlexGridOpening> grids;
    std::vector<std::pair<QString, QString>> liveTv;

    void SetUp() override
    {
        BrowserFixture::SetUp();
        // Toasts are collected in order, which lets a test require exactly one with a given text.
        globals.logger().setToastSink([this](const QString& text, int) { toasts << text; });
        addSource(QStringLiteral("Alpha"));
        addLive(QStringLiteral("Alpha"), QStringLiteral("1"), QStringLiteral("News"), 3);
    }

    // Keeps the base fixture's services and replaces only the Plex ones. The registry is passed by
    // pointer, so changes made to it later are visible to an open browser.
    browse::BrowseServices services() override
    {
        browse::BrowseServices s = BrowserFixture::services();
        s.plexRegistry = &registry;
        s.openPlexGrid = [this](const browse::PlexGridOpening& opening) {
            grids.push_back(opening);
        };
        s.openPlexLiveTv = [this](const QString& id, const QString& name) {
            liveTv.emplace_back(id, name);
        };
        return s;
    }

    // A linked server "Office · Plex" showing the given sections ("<key>" -> "<title>|<type>").
    void link(const std::vector<std::pair<QString, QString>>& sections, const QString& id = QStringLiteral("srv"))
    {
        window.advance(1);
        plex::PlexServer server;
        server.name = QStringLiteral("Office");
        server.clientIdentifier = id;
        // The server is made known first; its sections are then stored under the same id.
        registry.syncWithServers({server});
        OrderedMap<QString, QString> shown;
        for (const auto& [key, value] : sections)
            shown.insertOrAssign(key, value);
        registry.updateEnabledSections(id, shown);
    }

    void loadRegistry()
    {
        // The load is only started here; settle() gives it the chance to finish before the test
        // goes on.
        glaze::startGuarded(registry.ensureInitialized(), {});
        settle();
    }

    // The action index of the top button titled `title`.
    qint64 buttonIndex(const QString& title)
    {
        // Compares whole titles, and section titles carry an indent of three spaces. The result is
        // the row's own index and not its place in topRows(), where headers and spacers take
        // places too.
        for (const browse::TopRow& row : state().topRows()) {
            if (row.type == browse::TopRow::Type::Button && row.title == title)
                return row.index;
        }
        // No button has this title; tests also use -1 to show that a row is absent.
        return -1;
    }

    void downTo(const QString& title)
    {
        // Moves down only: a title that is missing (-1) or already at or above the cursor leads to
        // no key press.
        const qint64 target = buttonIndex(title);
        while (state().topIndex() < target)
            press(Qt::Key_Down);
    }

    QStringList categoryTitles()
    {
        QStringList titles;
        for (const browse::ListItemData& row : state().firstRows().rows)
            titles << row.title;
        return titles;
    }
};

TEST_F(BrowserPlex, SectionRowsComeAfterTheSourcesAndBeforeSearch)
{
    loadRegistry();
    // The expected order 1, live TV, 2 is that of linking, not that of sorted keys. "Shows" has no
    // type after its title and still gets its row.
    link({{QStringLiteral("1"), QStringLiteral("Films|movie")},
          {QStringLiteral("__plex_live_tv__"), QStringLiteral("Live TV|livetv")},
          {QStringLiteral("2"), QStringLiteral("Shows")}});
    open();
    QStringList titles;
    QStringList actions;
    for (const browse::TopRow& row : state().topRows()) {
        titles << row.title;
        actions << row.action;
    }
    // The first three rows belong to Alpha. Row 3 is the server's title, so the section actions
    // begin at index 4.
    EXPECT_EQ(titles.mid(3),
              (QStringList{QStringLiteral("Office · Plex"), QStringLiteral("   Films"), QStringLiteral("   Live TV"),
                           QStringLiteral("   Shows"), QString(), QStringLiteral("Search"),
                           QStringLiteral("Watch History"), QStringLiteral("Settings")}));
    EXPECT_EQ(actions[4], QStringLiteral("plex_section:srv:1"));
    EXPECT_EQ(actions[5], QStringLiteral("plex_section:srv:__plex_live_tv__"));
}

struct SectionActionCase {
    const char* name;
    const char* action;
    const char* toast;
};

class SectionActions : public BrowserPlex, public testing::WithParamInterface<SectionActionCase> {};

TEST_P(SectionActions, ThatCannotOpenSayWhy)
{
    loadRegistry();
    link({{QStringLiteral("1"), QStringLiteral("Films|movie")}});
    open();
    state().openPlexSection(QString::fromUtf8(GetParam().action), QStringLiteral("Office · Plex"));
    EXPECT_EQ(toasts, QStringList{QString::fromUtf8(GetParam().toast)});
    EXPECT_FALSE(state().plexView());
}

// An action needs exactly three parts between colons: prefix, server id and section key. Two or
// four parts fail on the form; the third case has the right form and fails only because no server
// "other" is linked.
INSTANTIATE_TEST_SUITE_P(
    Actions, SectionActions,
    testing::Values(SectionActionCase{"TwoParts", "plex_section:srv", "Invalid Plex section action"},
                    SectionActionCase{"FourParts", "plex_section:srv:1:2", "Invalid Plex section action"},
                    SectionActionCase{"UnknownServer", "plex_section:other:1",
                                      "Plex server isn't available right now."}),
    CaseName());

TEST_F(BrowserPlex, HighlightingASectionShowsItsViewOptionsAndAPressHandsTheKeysOver)
{
    loadRegistry();
    link({{QStringLiteral("1"), QStringLiteral("Films|movie")},
          {QStringLiteral("__plex_live_tv__"), QStringLiteral("Live TV|livetv")}});
    open();
    downTo(QStringLiteral("   Films"));
    // Reaching the row was enough to show the options; Return has not been pressed.
    ASSERT_TRUE(state().plexView());
    EXPECT_EQ(state().plexView()->sectionTitle, QStringLiteral("Films"));
    EXPECT_EQ(categoryTitles(),
              (QStringList{QStringLiteral("All Items"), QStringLiteral("Recently Added"),
                           QStringLiteral("Continue Watching"), QStringLiteral("By Year"), QStringLiteral("By Genre"),
                           QStringLiteral("By Rating"), QStringLiteral("Alphabetical")}));
    EXPECT_EQ(state().lastFocus(), browse::BrowserColumn::Sources) << "the keys stay on the column";
    press(Qt::Key_Down);
    EXPECT_TRUE(liveTv.empty()) << "the live row opens only on a press";
    press(Qt::Key_Up);
    press(Qt::Key_Right);
    EXPECT_EQ(state().lastFocus(), browse::BrowserColumn::Categories);
    // Seven options make rows 0 to 6, so six Downs from the first reach "Alphabetical", whose sort
    // key is "alpha".
    for (int i = 0; i < 6; ++i)
        press(Qt::Key_Down);
    press(Qt::Key_Return);
    ASSERT_EQ(grids.size(), 1u);
    EXPECT_EQ(grids[0].serverId, QStringLiteral("srv"));
    EXPECT_EQ(grids[0].sectionKey, QStringLiteral("1"));
    EXPECT_EQ(grids[0].sectionTitle, QStringLiteral("Films"));
    EXPECT_EQ(grids[0].displayName, QStringLiteral("Office · Plex"));
    EXPECT_EQ(grids[0].sortKey, QStringLiteral("alpha"));
    EXPECT_EQ(grids[0].sortTitle, QStringLiteral("Alphabetical"));
    // The directory is made first because saving an image does not create it. The picture is for
    // looking at; no check reads it.
    QDir().mkpath(QStringLiteral(BROWSE_ARTIFACT_DIR));
    window.view.grab().save(QStringLiteral(BROWSE_ARTIFACT_DIR "/browser_plex_options.png"));
}

TEST_F(BrowserPlex, PressingTheLiveRowOpensLiveTvAndAMissingTitleReadsLibrary)
{
    loadRegistry();
    link({{QStringLiteral("__plex_live_tv__"), QStringLiteral("Live TV|livetv")}});
    open();
    downTo(QStringLiteral("   Live TV"));
    EXPECT_FALSE(state().plexView()) << "a highlight opens nothing";
    press(Qt::Key_Return);
    EXPECT_EQ(liveTv,
              (std::vector<std::pair<QString, QString>>{{QStringLiteral("srv"), QStringLiteral("Office · Plex")}}));
    // Section 9 was never linked, yet its server is known, so the view opens with the fallback
    // title. An unknown server, by contrast, is refused with a toast.
    state().openPlexSection(QStringLiteral("plex_section:srv:9"), QStringLiteral("Office · Plex"));
    ASSERT_TRUE(state().plexView());
    EXPECT_EQ(state().plexView()->sectionTitle, QStringLiteral("Library"));
}

TEST_F(BrowserPlex, TheRowsFollowTheRegistryOnlyWhileTheBrowserIsOpen)
{
    loadRegistry();
    open();
    EXPECT_EQ(buttonIndex(QStringLiteral("   Films")), -1);
    link({{QStringLiteral("1"), QStringLiteral("Films|movie")}});
    // link() does not settle after changing the registry, so the new row has to be there as soon
    // as the change returns.
    EXPECT_NE(buttonIndex(QStringLiteral("   Films")), -1) << "the open browser listened";
    close();
    // The browser is closed by now, so this passes as long as the change does no harm to anything
    // it left behind.
    registry.clear();
    SUCCEED() << "a change after closing reaches no closed browser";
    // A new opening reads the registry afresh and finds it empty.
    open();
    EXPECT_EQ(buttonIndex(QStringLiteral("   Films")), -1);
}

}  // namespace
}  // namespace korvid::test
