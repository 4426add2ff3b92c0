#pragma once

// The web_server room holds the LAN web remote: the HTTP server another device on the network manages this
// window through, its defences, its JSON routes over the window's sources, filters and catalogue, and its pages.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace glaze {
class Timer;
}

namespace korvid {
class Globals;
}

namespace korvid::web {

class HttpFront;
struct Session;

// One window's web server: started by the start-up (when the user stored a password) or by the access panel,
// stopped by the shutdown route or when the window closes. It listens on the LAN address and on 127.0.0.1 at one
// port, never on every address; without a LAN address, on loopback only. The access code is the stored password
// when it counts (8 to 64 characters), else a generated code held in memory for this run and renewed after an
// hour. GUI thread only; requests reach it from the server's threads through a queued hop.
class WebServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kRenewalMs = 3600 * 1000;
    static constexpr int kShutdownDelayMs = 100;

    struct Options {
        // The LAN address to listen on besides loopback; "" for loopback only. Default: the first IPv4 address
        // of an interface that is up and not a loopback.
        std::function<QString()> findLanAddress;
    };

    WebServer(Globals& globals, Options options);
    explicit WebServer(Globals& globals);
    ~WebServer() override;

    [[nodiscard]] bool isRunning() const;
    // Binds and serves unless already running; the first free port of: the port setting, 6969, 6868, 6767, 6666,
    // then one the system picks. Failures are logged and leave the server stopped.
    void start();
    void stop();

    [[nodiscard]] QString lanAddress() const;  // "" when listening on loopback only
    [[nodiscard]] int port() const;            // 0 while stopped
    [[nodiscard]] QString accessCode() const;  // "" while stopped; never logged

Q_SIGNALS:
    void accessCodeChanged();
    void runningChanged(bool running);

private:
    Globals& _globals;
    Options _options;
    std::shared_ptr<Session> _session;  // while running; the server's threads hold it weakly
    std::unique_ptr<HttpFront> _front;
    std::unique_ptr<glaze::Timer> _renewal;

    void renewCode();
};

// The first IPv4 address of a running interface that is not a loopback, or "".
QString findLanAddress();

}  // namespace korvid::web
