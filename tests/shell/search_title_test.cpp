// The title bar's search reaches the search screen in the end drawer; the host's title request is answered with
// the playing item's name.
#include "app/foundation/globals.h"
#include "app/search/search_list.h"
#include "app/shell/app.h"
#include "app/shell/my_home_page.h"
#include "glaze/plugins/plugin_registry.h"
#include "tests/shell/app_window.h"
#include "tests/support/window_harness.h"

#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

// The window comes from AppWindow, and the constructor brings it to rest before each test body, so
// a test can send host calls at once.
class SearchTitleTest : public testing::Test, public AppWindow {
protected:
    // The wait ends as soon as the home page reports its deferred start-up done, and after 30
    // rounds of 500 at the latest. Reaching that limit fails nothing here.
    SearchTitleTest() : AppWindow(true, true)
    {
        // The main screen's deferred start-up settles its body and drawers first.
        for (int i = 0; i < 30 && !(app->homePage() && app->homePage()->deferredInitializationDone()); ++i)
            settle(clock, 500);
        settle(clock, 1000);
    }
};

TEST_F(SearchTitleTest, ASearchQueryOpensTheSearchPageWithTheTextAndFocusesIt)
{
    ASSERT_NE(app->homePage(), nullptr);
    host.send(QStringLiteral("handleSearchQuery"), QStringLiteral("news"));
    settle(clock, 50);
    // The page can be deleted while events run, and a QPointer then turns null instead of
    // dangling. That is why it is asserted again after each later settle.
    QPointer<search::SearchList> search = qobject_cast<search::SearchList*>(app->homePage()->endDrawerWidget());
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(app->homePage()->isEndDrawerOpen());
    EXPECT_EQ(search->searchText(), QStringLiteral("news"));
    // Focus is checked only after this second settle, while the drawer and the text are checked
    // before it.
    settle(clock, 100);
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->searchField()->hasFocus());

    host.send(QStringLiteral("handleSearchQuery"), QStringLiteral("news 24"));
    settle(clock, 150);
    ASSERT_TRUE(search);
    EXPECT_EQ(app->homePage()->endDrawerWidget(), search.data()) << "the open search page is updated, not replaced";
    EXPECT_EQ(search->searchText(), QStringLiteral("news 24"));
}

TEST_F(SearchTitleTest, ATitleRequestSendsTheStreamsName)
{
    // The name is put straight into the globals, so the title answer is tested without playing
    // anything.
    XStream movie;
    movie.name = QStringLiteral("Origin Movie");
    app->globals().currentStream = movie;
    host.send(QStringLiteral("requestCurrentMediaTitle"));
    settle(clock);
    const auto titles = host.callsOf(QStringLiteral("setMediaTitle"));
    // Exactly one answer is expected, and the assertion also guards the index below.
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].arguments[QStringLiteral("title")].toString(), QStringLiteral("Origin Movie"));
}

}  // namespace
}  // namespace korvid::test
