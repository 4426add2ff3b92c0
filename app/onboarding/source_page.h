#pragma once

#include <QString>

namespace korvid::onboarding {

// The pages of the first-run screen's cards and of the menu's source chooser: the forms and the free streams this
// room builds, and the Plex setup and the web access panel its window builds.
enum class SourcePage { AddXstream, AddM3U, AddHomerun, FreeStreams, PlexSetup, WebAccess };

// The pages of those that the window builds (SourceForms::WindowServices::openPage).
enum class WindowPage { PlexSetup, WebAccess };

// The name a page's route is pushed under: "AddXstream", "AddM3U", "AddHomerun", "FreeStreamsPage", "PlexSetup",
// "WebServerDialog".
QString routeName(SourcePage page);
QString routeName(WindowPage page);

}  // namespace korvid::onboarding
