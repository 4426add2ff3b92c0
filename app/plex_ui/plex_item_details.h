#pragma once

#include "app/plex_client/plex_library.h"
#include "app/plex_client/plex_server.h"
#include "app/plex_ui/plex_ui_services.h"

#include <QString>

#include <QCoroTask>

#include <memory>

class QWidget;

namespace korvid::plex {
class PlexService;
}

namespace korvid::plex_ui {

// What a chosen library item leads to. The item is first asked again of the server (the grid's copy serves when
// that fails); a playable one (movie, episode or track with a media part) opens its details with Resume and Play,
// anything else the list of its children, whose rows lead into the same flow again (show, seasons, episodes).
// Play plans the item and hands it to the window's Plex playback (services.playPlexItem) with the provider name
// and the section title as its category.
// context: the screen the item was chosen on (the grid); nothing more shows once it has gone. service: the
// opener's, held while a request runs. server: the opener's server, pinned to its chosen connection. Completes
// when the flow has ended (its dialogs closed, or playback handed over). GUI thread.
QCoro::Task<> openPlexItemDetails(QWidget* context, PlexUiServices services, std::shared_ptr<plex::PlexService> service,
                                  plex::PlexServer server, plex::PlexItem item, QString providerName,
                                  QString sectionTitle);

}  // namespace korvid::plex_ui
