/*
 * Runs the real menu view in a test window while the actions it triggers are only written to a
 * list. A test first seeds the sources, preferences or Plex entries, then calls openMenu(), which
 * builds the services and hands them to a new drawer view. Keys or activated rows lead from that
 * view into the lambdas of services(), which append to `calls`; the test then reads that list, the
 * focus or the navigator. The lambdas capture the window itself, so the widgets holding them have
 * to go before its members do.
 */
#pragma once

#include "app/catalogue/catalogue_pipeline.h"
#include "app/menu/menu_row.h"
#include "app/menu/menu_services.h"
#include "app/menu/right_drawer_view.h"
#include "app/plex_client/plex_provider_registry.h"
#include "glaze/ui/drawer_host.h"
#include "glaze/ui/navigator.h"
#include "tests/support/window_harness.h"
#include "tests/support/window_values.h"

#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace korvid::test {

// A window with a home page whose end drawer holds the main menu, over recording stand-ins of everything the menu
// reaches outside itself. Each call of a stand-in is recorded by name in `calls`.
class MenuWindow : public WindowHarness, public WindowValues {
public:
    // WindowHarness has to stay the first base: bases are constructed in the order of declaration,
    // and WindowValues is given the harness's clock.
    MenuWindow() : WindowHarness(kDefaultStartMs, QSize(1000, 700)), WindowValues(clock)
    {
        home = new QWidget(&view);
        home->resize(view.size());
        kit().navigator().setHome(home);
        drawers = new glaze::DrawerHost(home);
        // Toasts are kept with their duration instead of being shown, so a test can check both.
        logger().setToastSink([this](const QString& text, int ms) { toasts.emplace_back(text, ms); });
    }
    // Runs before any member is destroyed. The menu under the home page works with the catalogue,
    // the stream and the registry declared below, so the page is deleted while they still exist.
    ~MenuWindow() override
    {
        delete home;
        // Objects waiting on deleteLater() would otherwise outlive the members. A null receiver
        // delivers the pending deletions for all objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CataloguePipeline catalogue{globals};
    BroadcastStream<QString> onEpgUpdate;
    plex::PlexProviderRegistry plex{prefs, logger(), clock};
    QWidget* home = nullptr;
    glaze::DrawerHost* drawers = nullptr;
    QStringList calls;
    std::vector<std::pair<QString, int>> toasts;
    // Read each time the menu asks, so a test may change it after the menu is open. The question
    // itself is not recorded.
    bool updateInProgress = false;

    // The services with every stand-in recording its call.
    menu::MenuServices services()
    {
        menu::MenuServices s(globals, logger(), clock, home, catalogue.updates, onEpgUpdate);
        s.appContext = [this] {
            return home;
        };
        s.showAddProviderDialog = [this](QWidget*) {
            calls << QStringLiteral("showAddProviderDialog");
        };
        s.editProvider = [this](QWidget*, const ProviderDetails& details) {
            calls << QStringLiteral("editProvider ") + details.name;
        };
        // Returns a bare widget that carries the route name as its object name, so a test can
        // recognise the page without building the real one. It has no parent, so the caller must
        // take it over. The provider name is recorded only when it is not empty.
        s.makePage = [this](menu::MenuPage made, const QString& providerName) {
            const QString name = menu::routeName(made);
            calls << (QStringLiteral("page ") + name + (providerName.isEmpty() ? QString() : u' ' + providerName));
            auto* page = new QWidget;
            page->setObjectName(name);
            return page;
        };
        s.isOtaUpdateInProgress = [this] {
            return updateInProgress;
        };
        s.resetApp = [this] {
            calls << QStringLiteral("resetApp");
        };
        s.reloadSources = [this] {
            calls << QStringLiteral("reloadSources");
        };
        s.performAppExit = [this] {
            calls << QStringLiteral("performAppExit");
        };
        s.emptyFileCaches = recording(QStringLiteral("emptyFileCaches"));
        s.emptyImageCache = recording(QStringLiteral("emptyImageCache"));
        s.clearEpgCache = recording(QStringLiteral("clearEpgCache"));
        s.resetCoverageBaseline = recording(QStringLiteral("resetCoverageBaseline"));
        s.loadEpgInBackground = [this] {
            calls << QStringLiteral("loadEpgInBackground");
        };
        s.checkCurrentCoverage = [this](bool ignoreDisable) {
            // The flag is written as a number, so true is recorded as "ignoreDisable=1".
            calls << QStringLiteral("checkCurrentCoverage ignoreDisable=%1").arg(ignoreDisable);
        };
        s.plexRegistry = &plex;
        // The entry is taken by value, so the coroutine holds its own copy. Its body awaits
        // nothing and ends as soon as the call is recorded.
        s.managePlexServer = [this](QWidget*, plex::PlexProviderEntry entry) -> QCoro::Task<> {
            calls << QStringLiteral("managePlexServer ") + entry.serverId;
            co_return;
        };
        return s;
    }

    // Opens a fresh menu in the end drawer, as the main screen does.
    menu::RightDrawerView* openMenu()
    {
        // Each call makes a new view with its own services, but all of them write to the same
        // `calls`.
        auto* menuView = new menu::RightDrawerView(services());
        drawers->setDrawer(glaze::DrawerSide::End, menuView);
        // The window is shown before the drawer opens, because a widget in a hidden window cannot
        // hold the keyboard focus that the tests read next.
        show();
        drawers->open(glaze::DrawerSide::End);
        QCoreApplication::processEvents();
        return menuView;
    }

    // The focusable row of the menu with this title, or null.
    static menu::MenuRow* rowTitled(menu::RightDrawerView* menuView, const QString& title)
    {
        for (menu::MenuRow* row : menuView->rows()) {
            if (row->item().title == title)
                return row;
        }
        return nullptr;
    }

    // The dialog on top of the navigator, or null when a page is on top.
    QWidget* topDialog()
    {
        glaze::Route* route = kit().navigator().current();
        return route && route->kind() == glaze::RouteKind::Dialog ? route->widget() : nullptr;
    }

    // Writes straight into the globals and sends no update, so call it before openMenu(). A
    // repeated name replaces the source's details but appends to its channels. With a count of 0
    // the channel map is left untouched.
    void addSource(const QString& name, bool enabled = true, int channels = 0)
    {
        ProviderDetails details;
        details.name = name;
        details.url = QStringLiteral("http://127.0.0.1:1/");
        details.enabled = enabled;
        globals.pds[name] = Provider{details};
        for (int i = 0; i < channels; ++i) {
            XChannel channel;
            channel.name = QStringLiteral("Channel %1").arg(i);
            // Stream ids start at 1, so 12 channels get the ids 1 to 12.
            channel.streamId = i + 1;
            globals.p.chans[name][QStringLiteral("1")].push_back(channel);
        }
    }

private:
    std::function<QCoro::Task<>()> recording(QString name)
    {
        return [this, name]() -> QCoro::Task<> {
            calls << name;
            co_return;
        };
    }
};

}  // namespace korvid::test
