#pragma once

#include "app/shell/local_web_server.h"
#include "app/web_server/web_server.h"

#include <QStringList>

#include <memory>

namespace korvid::shell {

// Stands in for the window's web server in start-up tests: counts the starts, and listens on loopback only, so that
// a test never serves the machine's networks. Its routes reach no player or source refresh of the window.
class RecordingLocalWebServer final : public LocalWebServer {
public:
    explicit RecordingLocalWebServer(Globals& globals)
        : _server(std::make_unique<web::WebServer>(globals, web::WebServer::Options{.findLanAddresses = [] {
                                                       return QStringList();
                                                   }}))
    {
    }

    [[nodiscard]] bool isRunning() const override { return _server->isRunning(); }
    QCoro::Task<> start() override
    {
        ++_starts;
        _server->start();
        co_return;
    }
    [[nodiscard]] int port() const override { return _server->port(); }
    [[nodiscard]] web::WebServer& server() override { return *_server; }
    [[nodiscard]] int starts() const { return _starts; }

private:
    std::unique_ptr<web::WebServer> _server;
    int _starts = 0;
};

}  // namespace korvid::shell
