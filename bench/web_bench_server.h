#pragma once

#include "app/foundation/globals.h"
#include "app/web_server/web_server.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"

#include <QString>
#include <QTemporaryDir>

#include <string>

namespace korvid::bench {

// What the served source "S" holds, each list in categories of 200.
struct ServedCatalogue {
    int channels = 0;
    int movies = 500;
    int series = 0;
};

// A window's state and its web server on loopback, on the system clock, over one Xtream source "S", for the web
// benches' clients on their own threads.
class WebBenchServer {
public:
    explicit WebBenchServer(const ServedCatalogue& catalogue);

    [[nodiscard]] bool isRunning() const { return _server.isRunning(); }
    [[nodiscard]] int port() const { return _server.port(); }
    [[nodiscard]] std::string bearer() const { return "Bearer " + _server.accessCode().toStdString(); }

private:
    QTemporaryDir _folder;
    glaze::SystemClock _clock;
    glaze::PreferencesStore _store;
    glaze::Preferences _prefs;
    Globals _globals;
    web::WebServer _server;
};

}  // namespace korvid::bench
