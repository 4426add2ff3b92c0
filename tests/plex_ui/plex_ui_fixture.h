#pragma once

#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_context.h"
#include "app/plex_client/plex_provider_registry.h"
#include "app/plex_client/plex_server_list.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_ui/plex_poc_page.h"
#include "app/plex_ui/plex_ui_services.h"
#include "glaze/guarded_task.h"
#include "glaze/preferences.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/snack_bars.h"
#include "tests/peers/plex_peers.h"
#include "tests/plex_client/plex_fixture.h"
#include "tests/support/test_environment.h"
#include "tests/support/window_harness.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace korvid::plex_ui::test {

using PeerJson = nlohmann::ordered_json;

using plex::test::hanging;

inline peers::PeerFaults delayedBy(int ms)
{
    peers::PeerFaults faults;
    faults.delayMs = ms;
    return faults;
}

// One window with the Plex stand-ins: the account service, a media server, the window's registry and the services
// the setup screens take, on virtual time. What the screens told (snack bars, toasts, opened pages) is recorded.
class PlexUiFixture : public korvid::test::WindowHarness {
public:
    glaze::PreferencesStore store{korvid::test::uniquePreferencesPath()};
    glaze::Preferences prefs{store};
    Logger logger{clock};
    std::shared_ptr<glaze::Scope> scope = std::make_shared<glaze::Scope>(clock);
    CredentialMask mask;
    peers::PlexAccountService account;
    peers::PlexMediaServer media{"server-1"};
    plex::PlexProviderRegistry registry{prefs, logger, clock, &mask};
    QStringList lines;  // what the logger printed, masked
    QStringList toasts;
    QStringList snacks;
    std::vector<QUrl> opened;
    int services = 0;
    std::weak_ptr<plex::PlexService> lastService;
    // The window's kept server list, which every service made here shares.
    std::shared_ptr<plex::PlexServerList> keptServers = std::make_shared<plex::PlexServerList>();
    std::function<QCoro::Task<bool>(std::shared_ptr<plex::PlexService>, plex::PlexServer)> hasDvr;
    QWidget* home = nullptr;

    PlexUiFixture()
    {
        account.start();
        media.start();
        logger.setCredentialMask(&mask);
        logger.setToastSink([this](const QString& text, int) { toasts << text; });
        logger.setLineSink([this](const QString& line) { lines << line; });
        home = new QWidget(&view);
        home->resize(view.size());
        kit().navigator().setHome(home);
        show();
    }
    // As a closing window does: a request still in flight, and whoever waits for it, ends here, touching nothing
    // of this test.
    ~PlexUiFixture() override { scope->end(); }

    plex::PlexContext context()
    {
        plex::PlexContext made{scope, prefs, logger, &mask};
        made.servers = keptServers;
        made.config.accountService = QUrl(QString::fromStdString(account.baseUrl()));
        made.config.linkPage = QStringLiteral("https://link.example/pin");
        made.config.relaySuffix = QStringLiteral("relay.example");
        return made;
    }

    PlexUiServices uiServices()
    {
        PlexUiServices made;
        made.bootstrap = [this](const plex::PlexIdentity& identity) {
            ++services;
            std::shared_ptr<plex::PlexService> service = plex::PlexService::bootstrap(context(), identity);
            lastService = service;
            return service;
        };
        made.registry = &registry;
        made.hasDvr = [this](std::shared_ptr<plex::PlexService> service, plex::PlexServer server) {
            return hasDvr ? hasDvr(std::move(service), std::move(server)) : noDvr();
        };
        made.hostName = [] {
            return QStringLiteral("test-host");
        };
        made.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            return true;
        };
        made.logger = &logger;
        made.clock = &scope->clock();
        made.linkPage = QStringLiteral("https://link.example/pin");
        return made;
    }

    static QCoro::Task<bool> noDvr() { co_return false; }
    static QCoro::Task<bool> withDvr() { co_return true; }

    // The media server as the account lists it (its own): one local connection per given server, "Office" by
    // default.
    static PeerJson device(const std::vector<const peers::PeerServer*>& servers, const char* name = "Office",
                           const char* id = "server-1")
    {
        PeerJson connections = PeerJson::array();
        for (const peers::PeerServer* server : servers)
            connections.push_back({{"uri", server->baseUrl()}, {"local", true}});
        return PeerJson{{"name", name},
                        {"clientIdentifier", id},
                        {"provides", "server"},
                        {"owned", true},
                        {"connections", connections}};
    }

    void listServers(const PeerJson& devices) { account.setReply("/api/v2/resources", devices.dump()); }

    void setSections(const PeerJson& directories)
    {
        media.setReply("/library/sections", PeerJson{{"MediaContainer", {{"Directory", directories}}}}.dump());
    }

    void signedIn(const QString& token = QStringLiteral("account-token"))
    {
        prefs.setString(QStringLiteral("plex.auth.token"), token);
        account.setReply("/api/v2/home/users", R"({"users":[]})");
    }

    // The wizard, opened over the home page as the setup entry opens it.
    PlexPocPage* openWizard(PlexPocPageOptions options = {})
    {
        auto* page = new PlexPocPage(uiServices(), std::move(options));
        kit().navigator().pushPageRoute(page, QStringLiteral("PlexSetup"));
        return page;
    }

    // The named widget, a shown one before one that is going away.
    template <typename T = QWidget>
    T* find(const QString& name) const
    {
        const QList<T*> found = view.findChildren<T*>(name);
        for (T* widget : found) {
            if (widget->isVisible())
                return widget;
        }
        return found.isEmpty() ? nullptr : found.front();
    }

    // Focuses the named control and presses Return on it, as a user walking to it with the arrows would.
    bool select(const QString& name)
    {
        QWidget* target = nullptr;
        // A redrawn view shows its new controls on the next turn of the event loop.
        if (!settle(
                [&] {
                    target = find(name);
                    return target && target->isEnabled() && target->isVisible();
                },
                2000))
            return false;
        target->setFocus(Qt::OtherFocusReason);
        press(Qt::Key_Return);
        return true;
    }

    bool enabled(const QString& name) const
    {
        const QWidget* target = find(name);
        return target && target->isEnabled();
    }

    // Waits in real time, the window's clock standing still, for what the stand-ins answer: a reply must never race
    // the client's time limits.
    bool settle(const std::function<bool()>& done, int timeoutMs = 20'000)
    {
        return korvid::test::waitUntil(done, timeoutMs);
    }

    // Waits until `count` connections of a race have answered (the client has their replies).
    bool connectionsAnswered(qsizetype count)
    {
        return settle([&] { return lines.filter(QStringLiteral("[PlexService] Connection test: ")).size() >= count; });
    }

    // Lets deleted widgets go, as the window's event loop would.
    static void deleteLaterNow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    QString snackText() { return kit().snackBars().currentText(); }

    // Waits until a snack bar shows text (each one shows for 4 s, so time moves on until it comes).
    bool snackShown(const QString& text)
    {
        return runUntil([&] { return snackText() == text; }, 30'000);
    }

    void screenshot(QWidget* widget, const QString& name)
    {
        QDir().mkpath(QStringLiteral(PLEX_UI_ARTIFACT_DIR));
        widget->grab().save(QStringLiteral(PLEX_UI_ARTIFACT_DIR "/") + name + QStringLiteral(".png"));
    }

    void start(QCoro::Task<> task) { glaze::startGuarded(std::move(task), {}); }
};

}  // namespace korvid::plex_ui::test
