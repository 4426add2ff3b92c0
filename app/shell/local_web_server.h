#pragma once

#include <QCoroTask>

#include <QString>

namespace korvid::web {
class WebServer;
}

namespace korvid::shell {

// What the start-up and the access panel use of the window's local web server: whether it runs, starting it, the
// bound port and the server itself. WindowWebServer (wiring/web_server_wiring.h) is the real one;
// tests/shell/recording_web_server.h stands in for it in start-up tests. GUI thread only.
class LocalWebServer {
public:
    virtual ~LocalWebServer() = default;
    [[nodiscard]] virtual bool isRunning() const = 0;
    virtual QCoro::Task<> start() = 0;
    [[nodiscard]] virtual int port() const = 0;
    // The server the access panel shows and starts.
    [[nodiscard]] virtual web::WebServer& server() = 0;
};

}  // namespace korvid::shell
