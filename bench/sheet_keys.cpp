// korvid-bench sheet-keys N [--steps S]: a held arrow on a live-TV sheet whose recent-channels row has N cards,
// offscreen, on a virtual clock: Right is held until the last card, then Left until the first, and so on, until S
// repeat steps have moved the highlight. Only the repeat ticks that moved it are timed (wall time of the 8 ms tick:
// selection, focus, the cards' redraw requests and the row's jump). Prints ms_per_step=<x> before the closing line.
#include "app/foundation/globals.h"
#include "app/overlays/bottom_sheet.h"
#include "app/overlays/bottom_sheet/live_tv_bottom_sheet.h"
#include "app/overlays/bottom_sheet/sheet_selection.h"
#include "app/playback/buffering_indicator_model.h"
#include "bench/bench_command.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "glaze/ui/bottom_sheet.h"
#include "glaze/ui/ui_kit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>

namespace {

void sendKey(QWidget& view, QEvent::Type type, int key)
{
    QWidget* target = view.focusWidget() ? view.focusWidget() : &view;
    QKeyEvent event(type, key, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

int sheetKeys(const QStringList& arguments)
{
    using namespace korvid;
    const int cards = arguments.value(0).toInt();
    const int steps = bench::optionValue(arguments, QStringLiteral("--steps"), QStringLiteral("5000")).toInt();
    if (cards < 2 || steps <= 0) {
        std::fprintf(stderr, "N must be at least 2 and --steps above 0\n");
        return 2;
    }
    QTemporaryDir dir;
    glaze::PreferencesStore store(dir.filePath(QStringLiteral("preferences.json")));
    glaze::Preferences prefs(store);
    glaze::VirtualClock clock;
    Globals globals(clock, prefs);
    playback::BufferingIndicatorModel indicator(clock, globals.logger());
    for (int i = 0; i <= cards; ++i) {
        XChannelHistory entry;
        entry.channel.streamId = i + 1;
        entry.channel.name = QStringLiteral("Channel %1").arg(i + 1);
        globals.channelHistory.push_back(entry);
    }
    globals.currentLiveStream = true;

    QWidget view;
    view.resize(1600, 900);
    glaze::UiKit::install(&view, clock);
    auto* page = new QWidget(&view);
    page->resize(view.size());
    view.show();
    view.activateWindow();
    QApplication::setActiveWindow(&view);
    glaze::BottomSheetHost sheetHost(page);
    overlays::SheetServices services;
    services.globals = &globals;
    services.clock = &clock;
    services.bufferingIndicator = &indicator;
    overlays::MyBottomSheet host(sheetHost, page, services);
    host.setFullSize(true);
    QWidget* content = host.buildBottomSheet(
        true, -1, -1, overlays::SheetSection::Unset, {}, [&host] { host.close(); }, false);
    host.setBsController(sheetHost.show(content));
    auto* sheet = qobject_cast<overlays::LiveTVBottomSheetState*>(content);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    if (!sheet || sheet->selection().historyIndex() != 0) {
        std::fprintf(stderr, "the live sheet did not open on its first recent channel\n");
        return 1;
    }

    int moved = 0;
    qint64 nanoseconds = 0;
    int key = Qt::Key_Right;
    QElapsedTimer timer;
    while (moved < steps) {
        sendKey(view, QEvent::KeyPress, key);
        clock.advance(overlays::LiveTVBottomSheetState::kRepeatDelayMs - 1);
        const int end = key == Qt::Key_Right ? cards - 1 : 0;
        // The first repeat step falls due 1 ms after the delay advanced above, the others every 8 ms.
        int tickMs = 1;
        while (sheet->selection().historyIndex() != end && moved < steps) {
            const int before = sheet->selection().historyIndex();
            timer.start();
            clock.advance(tickMs);
            const qint64 elapsed = timer.nsecsElapsed();
            tickMs = overlays::LiveTVBottomSheetState::kRepeatIntervalMs;
            if (sheet->selection().historyIndex() != before) {
                nanoseconds += elapsed;
                ++moved;
            }
        }
        sendKey(view, QEvent::KeyRelease, key);
        key = key == Qt::Key_Right ? Qt::Key_Left : Qt::Key_Right;
    }
    const double seconds = static_cast<double>(nanoseconds) / 1e9;
    std::printf("ms_per_step=%.4f\n", seconds * 1000.0 / moved);
    bench::printResult({.items = moved, .seconds = seconds, .mbPerSecond = std::nullopt, .withPeakRss = true});
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("sheet-keys", "sheet-keys N [--steps S]: repeat steps on a live sheet of N recent channels",
                     sheetKeys);
