/*
 * Checks how settings reach AppState: startupUpdateFrom turns AppSettings into an Update,
 * updateAppSettings applies it, and values() shows the outcome. An update that alters something
 * emits changed once, however many fields it sets.
 */
#include "app/foundation/app_state.h"

#include <gtest/gtest.h>

namespace korvid {
namespace {

TEST(AppStateTest, StartupCopyOfDefaultSettings)
{
    AppState state;
    state.updateAppSettings(AppState::startupUpdateFrom(AppSettings{}));
    const AppState::Values& v = state.values();
    EXPECT_EQ(v.updateChannel, QStringLiteral("Stable"));
    EXPECT_EQ(v.defaultAudioLanguage, QStringLiteral("English"));
    EXPECT_EQ(v.defaultSubtitleLanguage, QString());
    EXPECT_EQ(v.webServerPort, 6969);
    EXPECT_EQ(v.webServerPassword, QString());
}

TEST(AppStateTest, StartupCopyMapsBetaAndEmptyAudioButNotWebServer)
{
    AppSettings s;
    s.updateChannel = QStringLiteral("beta");
    s.defaultAudioLanguage.clear();
    // The port and password differ from the defaults on purpose: the startup copy must leave them
    // behind, so the state still shows 6969 and an empty password.
    s.webServerPort = 1234;
    s.webServerPassword = QStringLiteral("pw");
    AppState state;
    state.updateAppSettings(AppState::startupUpdateFrom(s));
    EXPECT_EQ(state.values().updateChannel, QStringLiteral("Beta"));
    EXPECT_EQ(state.values().defaultAudioLanguage, QStringLiteral("No preference"));
    EXPECT_EQ(state.values().webServerPort, 6969);
    EXPECT_EQ(state.values().webServerPassword, QString());
}

TEST(AppStateTest, NotifiesOnceOnlyWhenSomethingChanged)
{
    AppState state;
    int notified = 0;
    QObject::connect(&state, &AppState::changed, [&] { ++notified; });
    // Both fields repeat what a fresh state already holds, so setting them does not count as a
    // change.
    AppState::Update same;
    same.networkCacheDurationMs = 5000;
    same.updateChannel = QStringLiteral("Stable");
    state.updateAppSettings(same);
    EXPECT_EQ(notified, 0);
    AppState::Update twoFields;
    twoFields.webServerPassword = QStringLiteral("x");
    twoFields.experimental = true;
    state.updateAppSettings(twoFields);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(state.values().experimental);
}

}  // namespace
}  // namespace korvid
