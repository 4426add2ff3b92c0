#pragma once

#include "app/shell/local_web_server.h"
#include "app/web_server/web_server.h"

class QWidget;

namespace korvid::shell {

class App;

// The window's real web server behind the start-up's seam, with the window's player and keys. GUI thread only.
class WindowWebServer final : public LocalWebServer {
public:
    explicit WindowWebServer(App& app);

    [[nodiscard]] bool isRunning() const override { return _server.isRunning(); }
    QCoro::Task<> start() override
    {
        _server.start();
        co_return;
    }
    [[nodiscard]] int port() const override { return _server.port(); }
    [[nodiscard]] web::WebServer& server() override { return _server; }

private:
    web::WebServer _server;
};

// The access panel over the window's server.
QWidget* makeWebServerDialog(App& app);

}  // namespace korvid::shell
