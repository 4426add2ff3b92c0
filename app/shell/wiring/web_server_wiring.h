#pragma once

#include "app/shell/local_web_server.h"
#include "app/web_server/web_server.h"

namespace korvid {
class Globals;
}

namespace korvid::shell {

// The window's real web server behind the start-up's seam. GUI thread only.
class WindowWebServer final : public LocalWebServer {
public:
    explicit WindowWebServer(Globals& globals) : _server(globals) {}

    [[nodiscard]] bool isRunning() const override { return _server.isRunning(); }
    QCoro::Task<> start() override
    {
        _server.start();
        co_return;
    }
    [[nodiscard]] int port() const override { return _server.port(); }
    [[nodiscard]] web::WebServer& server() { return _server; }

private:
    web::WebServer _server;
};

}  // namespace korvid::shell
