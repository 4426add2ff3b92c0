#pragma once

// The web_server room holds the LAN web remote: the HTTP server another device on the network manages this
// window through, its defences, its JSON routes over the window's sources, filters and catalogue, and its pages.

#include "app/web_server/window_services.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace glaze {
class Scope;
class Timer;
}  // namespace glaze

namespace korvid {
class Globals;
}

namespace korvid::web {

class HttpFront;
struct Session;

// One window's web server: started by the start-up (when the user stored a password) or by the access panel,
// stopped by the shutdown route or when the window closes. It listens on the machine's LAN addresses (one per
// network) and on 127.0.0.1 at one port, never on every address; without a LAN address, on loopback only. A LAN
// address that appears later (a network joined after the start) is taken up at the next look: every
// kAddressCheckMs, and when the access panel opens. The access code is the stored password
// when it counts (8 to 64 characters), else a generated code held in memory for this run and renewed after an
// hour. GUI thread only; requests reach it from the server's threads through a queued hop.
class WebServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kRenewalMs = 3600 * 1000;
    static constexpr int kShutdownDelayMs = 100;
    static constexpr int kAddressCheckMs = 10 * 1000;

    struct Options {
        // The LAN addresses to listen on besides loopback, read at the start and at each look; none for loopback
        // only. Default: findLanAddresses().
        std::function<QStringList()> findLanAddresses;
    };

    WebServer(Globals& globals, Options options);
    explicit WebServer(Globals& globals);
    ~WebServer() override;

    [[nodiscard]] bool isRunning() const;
    // Binds and serves unless already running; the first free port of: the port setting, 6969, 6868, 6767, 6666,
    // then one the system picks. Failures are logged and leave the server stopped.
    void start();
    void stop();

    // Listens on the LAN addresses that appeared since the last look too, and shows the first the machine has now.
    void takeUpNewAddresses();

    [[nodiscard]] QString lanAddress() const;  // the one to show; "" when listening on loopback only
    [[nodiscard]] int port() const;            // 0 while stopped
    [[nodiscard]] QString accessCode() const;  // "" while stopped; never logged

    // Whether the access panel shows its instructions: the panel turns it on when it opens and off when it closes;
    // a signed-in page turns it off to close the panel on the TV. Outlives the server's starts and stops.
    [[nodiscard]] bool instructionsShown() const { return _instructionsShown; }
    void setInstructionsShown(bool shown);

    // The window's player and keys for the playback and remote-key routes; until set, they answer 503.
    void setRemote(WindowRemote remote) { _remote = std::move(remote); }
    // What deleting and refreshing a source reach beyond the Globals; until set, a refresh answers 503.
    void setSources(WindowSources sources) { _sources = std::move(sources); }
    // The window's scope, which ends before this server goes: a route still waiting then is answered 503 and
    // touches the window no more.
    void setScope(std::shared_ptr<const glaze::Scope> scope) { _scope = std::move(scope); }

Q_SIGNALS:
    void accessCodeChanged();
    void lanAddressChanged();
    void runningChanged(bool running);
    void instructionsShownChanged(bool shown);

private:
    Globals& _globals;
    Options _options;
    std::shared_ptr<Session> _session;  // while running; the server's threads hold it weakly
    std::unique_ptr<HttpFront> _front;
    std::unique_ptr<glaze::Timer> _renewal;
    std::unique_ptr<glaze::Timer> _addressCheck;
    bool _instructionsShown = false;
    WindowRemote _remote;
    MuteState _mute;
    WindowSources _sources;
    std::shared_ptr<const glaze::Scope> _scope;

    void renewCode();
};

// The IPv4 addresses of the running interfaces that are not a loopback, in the system's order.
QStringList findLanAddresses();

}  // namespace korvid::web
