#pragma once

#include "app/plex_ui/plex_ui_services.h"

#include <QString>

#include <QCoroTask>

class QWidget;

namespace korvid::plex_ui {

// One library section in one order, as the browser's view option names it.
struct PlexSectionRequest {
    QString serverId;
    QString sectionKey;
    QString sectionTitle;
    QString displayName;  // the source's name as the browser lists it
    QString sortKey;      // "all", "recent", "continue", "year", "genre", "rating" or "alpha"
    QString sortTitle;    // the view option's title, shown under the section's title
};

// The identity of the services the browser's Plex entries make.
plex::PlexIdentity browserPlexIdentity();

// Opens a section screen over context's window: a loading dialog while a new service lists the account's servers
// and the server's connection is chosen (the saved address, else the automatic choice), then the screen
// "/plex/<serverId>/<sectionKey>/<sortKey>" with the server pinned to that connection: the genre list for "genre",
// else the grid. The screen owns the service and lets go of it when it closes. A failure closes the loading
// dialog and shows "Failed to Load Plex Content"; nothing shows once context has gone. Completes when the screen
// has closed or the opening failed. GUI thread.
QCoro::Task<> openPlexSection(QWidget* context, PlexUiServices services, PlexSectionRequest request);

}  // namespace korvid::plex_ui
