// korvid-bench web-load --clients N --seconds S: the web server of one window on loopback over a source of 2,000
// live channels and 500 movies; N clients on their own threads, each from an address of its own on one kept-alive
// connection, send a mix of the remote's routes (sources, live and movie browse, search, filters, status) until S
// seconds are over. Prints requests_per_second=<r> failed=<f> max_gui_gap_ms=<g> key_delay_median_ms=<m>
// key_delay_max_ms=<k> before the closing line: answered requests per second, the requests that got no answer or not a
// 200, the event loop's longest pause meanwhile, and how long a key sent to the window every 20 ms waited before the
// window had it.
#include "bench/bench_command.h"
#include "bench/bench_statistics.h"
#include "bench/ui_probes.h"
#include "bench/web_bench_server.h"

#include <httplib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <vector>

namespace {

using namespace korvid;

constexpr int kServerChannels = 2000;
constexpr int kKeyEveryMs = 20;

// Sends itself a key press every kKeyEveryMs through the event loop, as the TV's keyboard or the remote's key route
// does, and notes how long each waited there.
class KeyDelayMeter : public QObject {
public:
    KeyDelayMeter()
    {
        connect(&_timer, &QTimer::timeout, this, [this] {
            _sentNs.push_back(_clock.nsecsElapsed());
            QCoreApplication::postEvent(this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
        });
        _clock.start();
        _timer.start(kKeyEveryMs);
    }

    [[nodiscard]] const std::vector<double>& delaysMs() const { return _delaysMs; }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::event(event);
        _delaysMs.push_back(static_cast<double>(_clock.nsecsElapsed() - _sentNs[_delaysMs.size()]) / 1e6);
        return true;
    }

private:
    QTimer _timer;
    QElapsedTimer _clock;
    std::vector<qint64> _sentNs;
    std::vector<double> _delaysMs;
};

// One request of the mix, by its turn.
httplib::Result send(httplib::Client& client, int turn, const httplib::Headers& headers)
{
    switch (turn % 6) {
        case 0:
            return client.Get("/api/providers", headers);
        case 1:
            return client.Get("/api/browse/S/live", headers);
        case 2:
            return client.Get("/api/browse/S/movies", headers);
        case 3:
            return client.Post("/api/search", headers, R"({"query":"channel 12"})", "application/json");
        case 4:
            return client.Get("/api/providers/S/filters", headers);
        default:
            return client.Get("/api/status", headers);
    }
}

// Each client comes from an address of its own, as each phone on a network does: 127.0.0.2, 127.0.0.3, ...
void fromOwnAddress(socket_t socket, int client)
{
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1 + static_cast<std::uint32_t>(client % 250));
    ::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local);
}

bool ask(httplib::Client& client, int turn, const httplib::Headers& headers)
{
    const httplib::Result answer = send(client, turn, headers);
    return answer && answer->status == 200;
}

int webLoad(const QStringList& arguments)
{
    const int clients = bench::optionValue(arguments, QStringLiteral("--clients"), QStringLiteral("50")).toInt();
    const int seconds = bench::optionValue(arguments, QStringLiteral("--seconds"), QStringLiteral("10")).toInt();
    const bench::WebBenchServer server({.channels = kServerChannels});
    if (!server.isRunning())
        return 1;
    const int port = server.port();
    const httplib::Headers headers{{"Authorization", server.bearer()}};

    bench::GapMeter gaps;
    const KeyDelayMeter keys;
    std::atomic<long long> answered{0};
    std::atomic<long long> failed{0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    QElapsedTimer elapsed;
    elapsed.start();
    std::vector<std::future<void>> workers;
    for (int i = 0; i < clients; ++i) {
        workers.push_back(std::async(std::launch::async, [&, i] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_socket_options([i](socket_t socket) { fromOwnAddress(socket, i); });
            client.set_read_timeout(60);
            for (int turn = i; std::chrono::steady_clock::now() < until; ++turn)
                ++(ask(client, turn, headers) ? answered : failed);
        }));
    }
    for (const std::future<void>& worker : workers) {
        while (worker.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double spent = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
    const std::vector<double>& delays = keys.delaysMs();
    std::printf(
        "requests_per_second=%.1f failed=%lld max_gui_gap_ms=%.1f key_delay_median_ms=%.1f "
        "key_delay_max_ms=%.1f\n",
        static_cast<double>(answered) / spent, failed.load(), gaps.maxGapMs(),
        delays.empty() ? 0.0 : bench::median(delays),
        delays.empty() ? 0.0 : *std::max_element(delays.begin(), delays.end()));
    bench::printResult({answered + failed, spent, std::nullopt});
    return failed == 0 ? 0 : 1;
}

}  // namespace

KORVID_BENCH_COMMAND("web-load", "[--clients N] [--seconds S]", webLoad);
