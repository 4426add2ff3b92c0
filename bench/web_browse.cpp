// korvid-bench web-browse [--channels N | --movies N | --series N]: the web server of one window on loopback over one
// source of N live channels (50,000 unless told), movies or series; a client on its own thread fetches the source's
// browse of that kind. Prints
// last_byte_ms=<t> bytes=<b> max_gui_gap_ms=<g> before the closing line: the time from sending the request to the
// answer's last byte, and the event loop's longest pause meanwhile.
#include "bench/bench_command.h"
#include "bench/ui_probes.h"
#include "bench/web_bench_server.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <future>
#include <string>

namespace {

using namespace korvid;

int webBrowse(const QStringList& arguments)
{
    bench::ServedCatalogue catalogue{.movies = 0};
    const char* kind = "live";
    int items = 0;
    if (arguments.contains(QStringLiteral("--movies"))) {
        kind = "movies";
        items = catalogue.movies = bench::intArgument(arguments, QStringLiteral("--movies"), 50000);
    } else if (arguments.contains(QStringLiteral("--series"))) {
        kind = "series";
        items = catalogue.series = bench::intArgument(arguments, QStringLiteral("--series"), 50000);
    } else {
        items = catalogue.channels = bench::intArgument(arguments, QStringLiteral("--channels"), 50000);
    }
    const bench::WebBenchServer server(catalogue);
    if (!server.isRunning())
        return 1;
    const int port = server.port();
    const std::string bearer = server.bearer();

    bench::GapMeter gaps;
    QElapsedTimer elapsed;
    elapsed.start();
    auto fetch = std::async(std::launch::async, [&]() -> long long {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(120);
        const auto answer = client.Get(std::string("/api/browse/S/") + kind, {{"Authorization", bearer}});
        return answer && answer->status == 200 ? static_cast<long long>(answer->body.size()) : -1;
    });
    while (fetch.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double lastByteMs = static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
    const long long bytes = fetch.get();
    std::printf("last_byte_ms=%.1f bytes=%lld max_gui_gap_ms=%.1f\n", lastByteMs, bytes, gaps.maxGapMs());
    bench::printResult({items, lastByteMs / 1000, std::nullopt});
    return bytes > 0 ? 0 : 1;
}

}  // namespace

KORVID_BENCH_COMMAND("web-browse", "[--channels N | --movies N | --series N]", webBrowse);
