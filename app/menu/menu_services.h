#pragma once

// The menu room holds the main menu of the end drawer, its rows, the source status lines, the filter screens and the
// maintenance steps; this is all it needs of its window.

#include "app/catalogue/broadcast_stream.h"
#include "app/catalogue/catalogue_updates.h"
#include "app/foundation/provider_details.h"
#include "app/menu/menu_page.h"
#include "app/plex_client/plex_provider_registry.h"

#include <QCoroTask>

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace glaze {
class Clock;
}

namespace korvid {
class Globals;
class Logger;
}  // namespace korvid

namespace korvid::menu {

// What the main menu needs of its window. The main screen fills it from the window's app; tests give recording
// stand-ins. Unset callables are skipped. GUI thread only.
struct MenuServices {
    MenuServices(Globals& globals_, const Logger& logger_, const glaze::Clock& clock_, QObject* anchor_,
                 CatalogueUpdates& updates_, BroadcastStream<QString>& onEpgUpdate_)
        : globals(globals_),
          logger(logger_),
          clock(clock_),
          anchor(anchor_),
          updates(updates_),
          onEpgUpdate(onEpgUpdate_)
    {
    }

    Globals& globals;
    const Logger& logger;
    const glaze::Clock& clock;
    // Lives as long as the window's app: later steps of an action that outlive the drawer run while it lives.
    QPointer<QObject> anchor;
    CatalogueUpdates& updates;
    BroadcastStream<QString>& onEpgUpdate;

    // The widget of the app's navigator (the app context), or null when there is none.
    std::function<QWidget*()> appContext;
    std::function<void(QWidget* appContext)> showAddProviderDialog;
    // Opens the form that edits this source (the form of its kind) over the app context.
    std::function<void(QWidget* appContext, const ProviderDetails& details)> editProvider;
    // Builds a page this menu opens but others build (never null); providerName: the source whose statistics
    // ProviderStats shows, empty for the other pages.
    std::function<QWidget*(MenuPage page, const QString& providerName)> makePage;
    std::function<bool()> isOtaUpdateInProgress;

    // The main screen's reset of the whole app, and its reload of every source from the network.
    std::function<void()> resetApp;
    std::function<void()> reloadSources;
    std::function<void()> performAppExit;
    // Starts work nobody awaits; its failures go to the window's error handling.
    std::function<void(QCoro::Task<>)> start;

    std::function<QCoro::Task<>()> emptyFileCaches;
    std::function<QCoro::Task<>()> emptyImageCache;
    std::function<QCoro::Task<>()> clearEpgCache;
    std::function<void()> loadEpgInBackground;
    std::function<QCoro::Task<>()> resetCoverageBaseline;
    std::function<void(bool ignoreDisable)> checkCurrentCoverage;
    // The linked Plex servers; null when the window has none.
    QPointer<plex::PlexProviderRegistry> plexRegistry;
    // The collections dialog of a linked Plex server over the window's context; completes when it has closed.
    std::function<QCoro::Task<>(QWidget* appContext, plex::PlexProviderEntry entry)> managePlexServer;
};

}  // namespace korvid::menu
