// korvid-bench web-browse --channels N: the web server of one window on loopback over one source of N live
// channels; a client on its own thread signs in and fetches the source's live browse. Prints
// last_byte_ms=<t> bytes=<b> max_gui_gap_ms=<g> before the closing line: the time from sending the request to the
// answer's last byte, and the event loop's longest pause meanwhile.
#include "app/foundation/globals.h"
#include "app/web_server/web_server.h"
#include "bench/bench_command.h"
#include "bench/ui_probes.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <future>

namespace {

using namespace korvid;

constexpr int kPerCategory = 200;

void fill(Globals& globals, const QString& source, int channels)
{
    ProviderDetails details;
    details.name = source;
    details.url = QStringLiteral("http://127.0.0.1:1");
    globals.pds.insertOrAssign(source, Provider{details});
    for (int first = 0; first < channels; first += kPerCategory) {
        const QString id = QString::number(first / kPerCategory);
        globals.p.cats[source][id].categoryId = id;
        std::vector<XChannel>& list = globals.p.chans[source][id];
        for (int i = first; i < std::min(channels, first + kPerCategory); ++i)
            list.push_back(XChannel{QStringLiteral("Channel %1").arg(i), i + 1, {}, {}, id, 0, 0, {}});
    }
}

int webBrowse(const QStringList& arguments)
{
    const int channels = bench::optionValue(arguments, QStringLiteral("--channels"), QStringLiteral("50000")).toInt();
    QTemporaryDir folder;
    glaze::SystemClock clock;
    glaze::PreferencesStore store(folder.filePath(QStringLiteral("prefs.json")));
    glaze::Preferences prefs(store);
    Globals globals(clock, prefs);
    fill(globals, QStringLiteral("S"), channels);
    globals.settings.webServerPort = 0;
    web::WebServer server(globals, web::WebServer::Options{[] {
                              return QString();
                          }});
    server.start();
    if (!server.isRunning())
        return 1;
    const int port = server.port();
    const std::string bearer = "Bearer " + server.accessCode().toStdString();

    bench::GapMeter gaps;
    QElapsedTimer elapsed;
    elapsed.start();
    auto fetch = std::async(std::launch::async, [&]() -> long long {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(120);
        const auto answer = client.Get("/api/browse/S/live", {{"Authorization", bearer}});
        return answer && answer->status == 200 ? static_cast<long long>(answer->body.size()) : -1;
    });
    while (fetch.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double lastByteMs = static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
    const long long bytes = fetch.get();
    std::printf("last_byte_ms=%.1f bytes=%lld max_gui_gap_ms=%.1f\n", lastByteMs, bytes, gaps.maxGapMs());
    bench::printResult({channels, lastByteMs / 1000, std::nullopt});
    return bytes > 0 ? 0 : 1;
}

}  // namespace

KORVID_BENCH_COMMAND("web-browse", "[--channels N]", webBrowse);
