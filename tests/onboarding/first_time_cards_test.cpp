// The ways into the forms on a real window: the first-run screen's cards and the main menu's source chooser.
#include "app/onboarding/add_xstream.h"
#include "app/onboarding/free_streams_page.h"
#include "app/shell/app_menu_actions.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/toast.h"
#include "tests/shell/main_screen_fixture.h"
#include "tests/support/case_names.h"

#include <QLabel>

namespace korvid::shell::test {
namespace {

// One card, described by the keys that reach it and by two separate marks of the result: the
// route's name and the class of the widget it shows.
struct CardCase {
    const char* name;
    int rights;             // Right presses from the screen's own focus
    const char* form;       // the route that Return opens
    const char* pageClass;  // the page the route shows
};

// MainScreenFixture is already a test fixture, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test base.
class FirstTimeCards : public MainScreenFixture, public testing::WithParamInterface<CardCase> {};

TEST_P(FirstTimeCards, ArrowsAndReturnOpenTheForm)
{
    MyHomePage& home = launchToMainScreen();
    ASSERT_EQ(home.body(), MyHomePage::Body::FirstTime);
    for (int i = 0; i < GetParam().rights; ++i)
        tap(Qt::Key_Right);
    tap(Qt::Key_Return);
    glaze::Navigator* navigator = glaze::Navigator::of(&home);
    ASSERT_NE(navigator, nullptr);
    EXPECT_EQ(navigator->currentRouteName(), QString::fromLatin1(GetParam().form));
    // The class name comes from Qt's meta-object and includes the namespace, so the table has to
    // spell it out in full. The comparison is by characters, not by pointer.
    EXPECT_STREQ(navigator->current()->widget()->metaObject()->className(), GetParam().pageClass);
    // The tests' free-streams index refuses at once: the page says so, and its download is over before the test is.
    if (const auto* freeStreams = qobject_cast<onboarding::FreeStreamsPage*>(navigator->current()->widget())) {
        EXPECT_TRUE(runUntilReal([&] { return !freeStreams->errorText().isEmpty(); }));
    }
}

// The number of presses is the card's position in the row: the first Right reaches the playlist
// card and the fifth reaches Plex. Inserting a card shifts the count of each one after it.
INSTANTIATE_TEST_SUITE_P(
    Table, FirstTimeCards,
    testing::Values(CardCase{"M3uPlaylist", 1, "AddM3U", "korvid::onboarding::AddM3U"},
                    CardCase{"XStreamApi", 2, "AddXstream", "korvid::onboarding::AddXstream"},
                    CardCase{"ProvisionViaLocalWeb", 3, "WebServerDialog", "korvid::web_panel::WebServerDialog"},
                    CardCase{"FreeStreams", 4, "FreeStreamsPage", "korvid::onboarding::FreeStreamsPage"},
                    CardCase{"Plex", 5, "PlexSetup", "korvid::plex_ui::PlexPocPage"}),
    korvid::test::CaseName());

// The focus is moved onto a card first, so Back is pressed from within the cards and still has to
// be handled by the screen.
TEST_F(MainScreenFixture, FirstTimeBackWithoutASourceAsksForOneAndStays)
{
    MyHomePage& home = launchToMainScreen();
    tap(Qt::Key_Right);
    tap(Qt::Key_Escape);
    // Stops here if no toast is up, since the next line reads its text.
    ASSERT_NE(app->toasts().current(), nullptr);
    EXPECT_EQ(app->toasts().current()->text(), QStringLiteral("Add a provider first, then press Back to continue."));
    EXPECT_EQ(home.body(), MyHomePage::Body::FirstTime);
}

TEST_F(MainScreenFixture, FirstTimeBackOnceASourceExistsShowsTheMainView)
{
    MyHomePage& home = launchToMainScreen();
    // The source is put into the registry behind the screen's back, with no form involved, so Back
    // has to look at the registry when it is pressed.
    putProvider(app->globals().pds,
                ProviderDetails{.name = QStringLiteral("Saved"), .url = QStringLiteral("http://127.0.0.1:9/")});
    tap(Qt::Key_Escape);
    EXPECT_EQ(home.body(), MyHomePage::Body::Video);
}

// Here the screen is a route on top of the main one, so Back removes the route. No source is
// added, and none is needed for leaving it this way.
TEST_F(MainScreenFixture, FirstTimePushedAsAPageIsPoppedByBack)
{
    MyHomePage& home = launchToMainScreen();
    home.openFirstTime();
    settle();
    glaze::Navigator* navigator = glaze::Navigator::of(&home);
    ASSERT_EQ(navigator->currentRouteName(), QStringLiteral("FirstTime"));
    // Puts the focus on the pushed page, so that the key goes there and not to the screen below.
    navigator->current()->widget()->setFocus();
    tap(Qt::Key_Escape);
    EXPECT_EQ(navigator->currentRouteName(), QStringLiteral("/"));
}

TEST_F(MainScreenFixture, TheChoosersXStreamOptionOpensTheForm)
{
    MyHomePage& home = launchToMainScreen();
    app->menuActions().showAddProviderDialog(app->appContext());
    // The key must not be sent before the chooser is the current route, or it would go to the main
    // screen instead.
    runUntil([&] { return glaze::Navigator::of(&home)->currentRouteName() == u"AddProviderDialog"; }, 500);
    tap(Qt::Key_Return);  // "XStream API" holds the first focus
    EXPECT_EQ(glaze::Navigator::of(&home)->currentRouteName(), QStringLiteral("AddXstream"));
    // Checks the widget's real type as well, because the route name alone does not show which form
    // was built.
    EXPECT_NE(qobject_cast<onboarding::AddXstream*>(glaze::Navigator::of(&home)->current()->widget()), nullptr);
}

}  // namespace
}  // namespace korvid::shell::test
