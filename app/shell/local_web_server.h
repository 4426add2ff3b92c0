#pragma once

#include <QCoroTask>

#include <QString>

#include <memory>

namespace korvid {
class Globals;
}

namespace korvid::web {
class WebServer;
}

namespace korvid::shell {

// What the start-up and the access panel use of the window's local web server: whether it runs, starting it, the
// bound port and the server itself. WindowWebServer (wiring/web_server_wiring.h) is the real one;
// RecordingLocalWebServer stands in for start-up tests. GUI thread only.
class LocalWebServer {
public:
    virtual ~LocalWebServer() = default;
    [[nodiscard]] virtual bool isRunning() const = 0;
    virtual QCoro::Task<> start() = 0;
    [[nodiscard]] virtual int port() const = 0;
    // The server the access panel shows and starts.
    [[nodiscard]] virtual web::WebServer& server() = 0;
};

// Stands in for the window's web server: counts the starts, and listens on loopback only, so that a test never
// serves the machine's networks. Its routes reach no player or source refresh of the window.
class RecordingLocalWebServer final : public LocalWebServer {
public:
    explicit RecordingLocalWebServer(Globals& globals);
    ~RecordingLocalWebServer() override;

    [[nodiscard]] bool isRunning() const override;
    QCoro::Task<> start() override;
    [[nodiscard]] int port() const override;
    [[nodiscard]] web::WebServer& server() override { return *_server; }
    [[nodiscard]] int starts() const { return _starts; }

private:
    std::unique_ptr<web::WebServer> _server;
    int _starts = 0;
};

}  // namespace korvid::shell
