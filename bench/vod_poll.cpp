// korvid-bench vod-poll [--spans N] [--polls P]: the VOD sheet's 500 ms progress poll, offscreen on a virtual clock,
// with a proxy snapshot of N cached spans (every other chunk of the media cached). Each poll moves the position and
// grows the last span, so every poll turns the snapshot into ranges, compares, applies and repaints the bar. Timed:
// the poll tick and the bar's paint. Prints ms_per_poll=<x> before the closing line.
#include "app/foundation/globals.h"
#include "app/overlays/bottom_sheet.h"
#include "app/overlays/bottom_sheet/vod_bottom_sheet.h"
#include "app/overlays/bottom_sheet/vod_progress_bar.h"
#include "bench/bench_command.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "glaze/ui/bottom_sheet.h"
#include "glaze/ui/ui_kit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>

namespace {

// Two hours in milliseconds.
constexpr qint64 kDurationMs = 7'200'000;
constexpr qint64 kChunkBytes = 4 * 1024 * 1024;

// Spans fill the even chunks and leave the odd ones empty; ends are inclusive. Two spans with no
// growth give a total of 16,777,216 bytes and the spans 0 to 4,194,303 and 8,388,608 to
// 12,582,911. Needs at least one span, because back() is used below.
korvid::LocalProxyCacheSnapshot snapshotOf(int spans, qint64 growth)
{
    korvid::LocalProxyCacheSnapshot snapshot;
    snapshot.totalBytes = 2 * spans * kChunkBytes;
    for (int i = 0; i < spans; ++i) {
        const qint64 start = 2 * i * kChunkBytes;
        snapshot.spans.push_back({start, start + kChunkBytes - 1});
    }
    // With growth below one chunk the last span stays inside the empty chunk that follows it, and
    // so within totalBytes.
    snapshot.spans.back().end += growth;
    return snapshot;
}

int vodPoll(const QStringList& arguments)
{
    using namespace korvid;
    const int spans = bench::optionValue(arguments, QStringLiteral("--spans"), QStringLiteral("2500")).toInt();
    const int polls = bench::optionValue(arguments, QStringLiteral("--polls"), QStringLiteral("2000")).toInt();
    // Text that is not a number becomes 0 and stops here too. Zero spans would break snapshotOf,
    // and zero polls the average at the end.
    if (spans < 1 || polls < 1) {
        std::fprintf(stderr, "--spans and --polls must be at least 1\n");
        return 2;
    }
    QTemporaryDir dir;
    glaze::PreferencesStore store(dir.filePath(QStringLiteral("preferences.json")));
    glaze::Preferences prefs(store);
    glaze::VirtualClock clock;
    Globals globals(clock, prefs);
    globals.currentUrl = QStringLiteral("http://127.0.0.1:9/movie/u/p/1.mp4");

    qint64 positionMs = 60'000;
    qint64 growth = 0;
    overlays::SheetServices services;
    services.globals = &globals;
    services.clock = &clock;
    services.vodPlayer.present = [] {
        return true;
    };
    // Captures by reference, so the sheet reads the value the loop below has just set.
    services.vodPlayer.positionMs = [&positionMs]() -> QCoro::Task<std::optional<qint64>> {
        co_return positionMs;
    };
    services.vodPlayer.durationMs = []() -> QCoro::Task<std::optional<qint64>> {
        co_return kDurationMs;
    };
    // Builds all N spans anew on each call, so a poll that asks for the snapshot pays for that as
    // well.
    services.vodPlayer.cacheSnapshot = [spans, &growth]() -> std::optional<LocalProxyCacheSnapshot> {
        return snapshotOf(spans, growth);
    };

    QWidget view;
    view.resize(1600, 900);
    glaze::UiKit::install(&view, clock);
    auto* page = new QWidget(&view);
    page->resize(view.size());
    view.show();
    glaze::BottomSheetHost sheetHost(page);
    overlays::MyBottomSheet host(sheetHost, page, services);
    QWidget* content = host.buildBottomSheet(
        false, -1, -1, overlays::SheetSection::Unset, {}, [&host] { host.close(); }, false);
    host.setBsController(sheetHost.show(content));
    auto* sheet = qobject_cast<overlays::VODBottomSheetState*>(content);
    // A few turns of the event loop let the sheet take in its first snapshot before it is checked.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The spans never touch, so N spans must come out as N segments. Any other count would mean
    // timing a different load. A null sheet means the host built some other content.
    if (!sheet || sheet->cachedRanges().segments.size() != static_cast<size_t>(spans)) {
        std::fprintf(stderr, "the VOD sheet did not show the snapshot's ranges\n");
        return 1;
    }

    qint64 nanoseconds = 0;
    QElapsedTimer timer;
    for (int i = 0; i < polls; ++i) {
        positionMs += overlays::VODBottomSheetState::kPollMs;
        // Runs through 1, 2, 3 and 0 MiB, so two polls in a row never see the same last span.
        growth = (growth + 1024 * 1024) % kChunkBytes;
        timer.start();
        clock.advance(overlays::VODBottomSheetState::kPollMs);
        // repaint() paints before it returns, which keeps the paint inside the timed stretch;
        // update() would leave it to a later turn of the event loop.
        sheet->progressBar()->repaint();
        nanoseconds += timer.nsecsElapsed();
        // Virtual time runs far ahead over the polls, so the close timer is set again each round
        // to keep the sheet open. The time was already read, so this is not counted.
        host.resetCloseTimer([&host] { host.close(); });
        // The position must match exactly. By default it ends at 60,000 + 2,000 x 500 = 1,060,000
        // ms, well short of the duration.
        if (sheet->positionMs() != positionMs) {
            std::fprintf(stderr, "poll %d did not apply\n", i);
            return 1;
        }
    }
    const double seconds = static_cast<double>(nanoseconds) / 1e9;
    std::printf("ms_per_poll=%.4f\n", seconds * 1000.0 / polls);
    bench::printResult({.items = polls, .seconds = seconds, .mbPerSecond = std::nullopt, .withPeakRss = true});
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("vod-poll", "vod-poll [--spans N] [--polls P]: VOD sheet progress polls over N cached spans",
                     vodPoll);
