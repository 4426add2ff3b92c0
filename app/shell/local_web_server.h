#pragma once

#include <QCoroTask>

#include <QString>

namespace korvid::web {
class WebServer;
}

namespace korvid::shell {

// What the start-up uses of the window's local web server: whether it runs, starting it, and the bound port.
// WindowWebServer (wiring/web_server_wiring.h) is the real one; RecordingLocalWebServer stands in for start-up
// tests. GUI thread only.
class LocalWebServer {
public:
    virtual ~LocalWebServer() = default;
    [[nodiscard]] virtual bool isRunning() const = 0;
    virtual QCoro::Task<> start() = 0;
    [[nodiscard]] virtual int port() const = 0;
    // The server the access panel shows and starts; none for a stand-in.
    [[nodiscard]] virtual web::WebServer* server() { return nullptr; }
};

// Stands in for the web server: counts the starts and says it runs on the given port afterwards.
class RecordingLocalWebServer final : public LocalWebServer {
public:
    explicit RecordingLocalWebServer(int port = 6969) : _port(port) {}

    [[nodiscard]] bool isRunning() const override { return _starts > 0; }
    QCoro::Task<> start() override
    {
        ++_starts;
        co_return;
    }
    [[nodiscard]] int port() const override { return _port; }
    [[nodiscard]] int starts() const { return _starts; }

private:
    int _port;
    int _starts = 0;
};

}  // namespace korvid::shell
