// korvid-bench plex-section [--items N] [--page-size P]: pages a library section of N items (default 10,000) from a
// local Plex media server stand-in through the Plex repository, P items a page (default 100), on a window's event
// loop, as the library grid does. Prints pages=<p> items_per_s=<i> max_gui_gap_ms=<g>, the last being the GUI
// thread's longest stretch away from its event loop meanwhile (no page may cost it 50 ms).
#include "app/foundation/log/credential_mask.h"
#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_service.h"
#include "bench/bench_command.h"
#include "bench/ui_probes.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/preferences.h"
#include "glaze/scope.h"
#include "tests/peers/plex_peers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace korvid;

constexpr qint64 kPagingDeadlineMs = 300'000;

// Progress that pageThrough writes between its suspensions and plexSectionBench reads from its
// event loop and once paging has ended.
struct Paging {
    int pages = 0;
    // Items received so far, which is also the offset of the next page to ask for.
    qint64 items = 0;
    // Set on success and on failure alike, so it says only that paging has ended; error and items
    // tell how.
    bool done = false;
    QString error;
};

// Asks for one page at a time, each starting where the last ended: 250 items at 100 a page are
// asked for at offsets 0, 100 and 200, the last page bringing 50. server is taken by value so that
// the coroutine keeps its own copy while suspended; directory and paging are references and must
// outlive it.
QCoro::Task<> pageThrough(const plex::PlexDirectoryClient& directory, plex::PlexServer server, int pageSize,
                          Paging& paging)
{
    try {
        // The real total is known only from a reply; 1 lets the loop make its first request.
        qint64 total = 1;
        while (paging.items < total) {
            const plex::PlexItemsPage page =
                co_await directory.listItems(server, QStringLiteral("1"), pageSize, static_cast<int>(paging.items));
            total = page.totalSize;
            ++paging.pages;
            // An empty page would leave the offset where it is and the same request would repeat
            // without end. It has already been counted in pages.
            if (page.items.empty())
                break;
            paging.items += static_cast<qint64>(page.items.size());
        }
    } catch (const std::exception& error) {
        paging.error = QString::fromUtf8(error.what());
    }
    paging.done = true;
}

// Returns 2 for unusable options, 1 when paging failed or fell short, and 0 once the figures are
// printed.
int plexSectionBench(const QStringList& arguments)
{
    // toInt gives 0 for text that is not a number, so such a value is turned down by the check
    // below too.
    const int items = bench::optionValue(arguments, QStringLiteral("--items"), QStringLiteral("10000")).toInt();
    const int pageSize = bench::optionValue(arguments, QStringLiteral("--page-size"), QStringLiteral("100")).toInt();
    if (items <= 0 || pageSize <= 0) {
        std::fprintf(stderr, "--items and --page-size must be above 0\n");
        return 2;
    }
    peers::PlexMediaServer media;
    media.setSectionItems("1", items);
    media.start();

    QTemporaryDir folder;
    glaze::SystemClock clock;
    glaze::PreferencesStore store(folder.filePath(QStringLiteral("prefs.json")));
    glaze::Preferences prefs(store);
    Logger logger(clock);
    logger.setLineSink([](const QString&) {});
    CredentialMask mask;
    logger.setCredentialMask(&mask);
    const auto scope = std::make_shared<glaze::Scope>(clock);
    const std::shared_ptr<plex::PlexService> service = plex::PlexService::bootstrap({scope, prefs, logger, &mask});

    plex::PlexServer server;
    server.name = QStringLiteral("Bench");
    server.clientIdentifier = QStringLiteral("server-1");
    server.owned = true;
    plex::PlexConnection connection;
    connection.uri = QUrl(QString::fromStdString(media.baseUrl()));
    connection.protocol = connection.uri.scheme();
    connection.address = connection.uri.host();
    connection.port = QString::number(connection.uri.port());
    connection.local = true;
    server.connections = {connection};

    // Made after the server and the service are set up, so their cost stays out of the longest
    // pause.
    bench::GapMeter gaps;
    Paging paging;
    QElapsedTimer elapsed;
    elapsed.start();
    glaze::startGuarded(pageThrough(service->repository().directory(), server, pageSize, paging), {});
    // The replies are handled on this thread, so paging advances only while events are processed
    // here. The deadline ends the wait if a reply never comes, leaving done false.
    while (!paging.done && elapsed.elapsed() < kPagingDeadlineMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // Read before the server stops, so that its shutdown does not lower the rate.
    const double seconds = static_cast<double>(elapsed.nsecsElapsed()) / 1e9;
    media.stop();
    // The count is compared as well because an early empty page ends paging with done set and no
    // error.
    if (!paging.done || !paging.error.isEmpty() || paging.items != items) {
        std::fprintf(stderr, "paging failed after %lld of %d items: %s\n", static_cast<long long>(paging.items), items,
                     qPrintable(paging.error));
        return 1;
    }
    std::printf("pages=%d items_per_s=%.0f max_gui_gap_ms=%.1f\n", paging.pages,
                static_cast<double>(paging.items) / seconds, gaps.maxGapMs());
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("plex-section", "[--items N] [--page-size P]", plexSectionBench);
