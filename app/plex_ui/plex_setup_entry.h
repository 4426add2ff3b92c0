#pragma once

#include "app/plex_client/plex_provider_entry.h"
#include "app/plex_ui/plex_poc_page.h"
#include "app/plex_ui/plex_ui_services.h"

#include <QString>

#include <QCoroTask>

#include <vector>

class QWidget;

namespace glaze {
class Navigator;
}

namespace korvid::plex_ui {

// The one way into Plex setup from outside the Plex screens: with linked servers the "Plex Servers" list (manage
// one, or add another), else the setup wizard at once. Completes when what it opened has closed; nothing shows
// when context's window has gone meanwhile. GUI thread.
QCoro::Task<> showPlexPreviewDialog(QWidget* context, PlexUiServices services);

// Opens the setup wizard over the navigator's screen and completes when it closes.
QCoro::Task<> openPlexWizard(glaze::Navigator& navigator, PlexUiServices services, PlexPocPageOptions options = {});

// The mark of a linked server by its hints, in words where the fonts a desktop has draw no film or television
// emoji (a missing-glyph box): "Movies & TV", "Movies", "TV", neither a cloud.
QString serverIcon(const plex::PlexProviderEntry& entry);

}  // namespace korvid::plex_ui
