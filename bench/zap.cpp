// korvid-bench zap [--channels N] [--runs R] [--dwell S] [--burst S] [--seconds S]: channel switching and CPU of the
// real korvid against libVLC driven directly (`zap-raw`), in real X11 windows of one private X server, on the same
// 1080p live channels (ZapChannels, made by ffmpeg at the start and served on 127.0.0.1).
//
// Each run starts both players in turn on channel 1 and presses Return N-1 times: korvid's in its browser on the
// next channel (the keys before it, which open the browser on that channel, are not timed), the baseline's in its
// window. A zap is the time from the Return to the first picture of the new channel on screen: the bench watches
// one pixel of the window, where each channel shows a box of its own colour, so both are timed the same way,
// including the paint. CPU is the player process's user and system time from each Return to `--dwell` seconds
// after it (the next channel then plays), summed over the switches. Prints per run and player the zaps and the
// CPU seconds, then the medians and korvid's ratios to the baseline:
// zap_ms_korvid=<m> zap_ms_raw=<m> zap_ratio=<r> cpu_seconds_korvid=<c> cpu_seconds_raw=<c> cpu_ratio=<r>.
#include "bench/bench_command.h"
#include "bench/bench_statistics.h"
#include "bench/zap_channels.h"
#include "tests/e2e/korvid_session.h"
#include "tests/e2e/source_preferences.h"
#include "tests/support/test_environment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include <unistd.h>

namespace korvid::bench {

namespace {

using test::KorvidSession;
using test::XDisplay;
using test::XKeyboard;
namespace keys = test::keys;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
// How far a pixel's channels may stray from a box colour after scaling and two colour conversions.
constexpr int kColourSlack = 48;
constexpr int kPictureTimeoutMs = 30000;
// Before the first switch: the player's and the window's start-up work has ended.
constexpr int kBeforeFirstSwitchMs = 3000;

struct PlayerFigures {
    std::vector<double> zapMs;
    double cpuSeconds = 0;
};

bool showsColour(QColor pixel, QColor wanted)
{
    return std::abs(pixel.red() - wanted.red()) <= kColourSlack &&
           std::abs(pixel.green() - wanted.green()) <= kColourSlack &&
           std::abs(pixel.blue() - wanted.blue()) <= kColourSlack;
}

// The colour of one pixel of the window as it is on screen now: a 1x1 grab, cheap enough to poll.
QColor pixelAt(xcb_connection_t* connection, xcb_window_t window, QPoint at)
{
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(at.x()),
                      static_cast<std::int16_t>(at.y()), 1, 1, ~0u),
        nullptr);
    if (!image)
        return {};
    QRgb pixel = 0;
    if (xcb_get_image_data_length(image) >= 4)
        std::memcpy(&pixel, xcb_get_image_data(image), 4);
    std::free(image);
    return QColor::fromRgb(pixel);
}

// The middle of the pixels of `colour` in the window, once a grab shows a box of it; none within the timeout.
std::optional<QPoint> findBox(XDisplay& display, xcb_window_t window, QColor colour)
{
    std::optional<QPoint> middle;
    test::waitUntil(
        [&] {
            const QImage shot = display.grab(window);
            qint64 count = 0;
            qint64 sumX = 0;
            qint64 sumY = 0;
            for (int y = 0; y < shot.height(); y += 2) {
                for (int x = 0; x < shot.width(); x += 2) {
                    if (showsColour(shot.pixelColor(x, y), colour)) {
                        ++count;
                        sumX += x;
                        sumY += y;
                    }
                }
            }
            // A quarter of the box's pixels at the scale a 1280-pixel-wide window shows it (every fourth sampled).
            if (count < 2000)
                return false;
            middle = QPoint(static_cast<int>(sumX / count), static_cast<int>(sumY / count));
            return true;
        },
        kPictureTimeoutMs);
    return middle;
}

// User and system time of a process so far, all its threads, in seconds (what getrusage reports of itself).
double cpuSecondsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // After the command name in parentheses: the state is field 3, utime and stime are fields 14 and 15.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / ticks;
}

// Keeps the event loop turning (the players' output is read meanwhile) for `ms`.
void turnEventLoop(int ms)
{
    test::waitUntil([] { return false; }, ms);
}

// What one player is driven with: its window, its process and the keys before each timed Return (none for the
// baseline), false when the player did not take them.
struct ZapDriver {
    XDisplay& display;
    XKeyboard& keyboard;
    ZapChannels& channels;
    xcb_window_t window = 0;
    qint64 pid = 0;
    std::function<bool()> prepare;
};

// From channel 1 on screen, one Return per further channel: the zaps and the CPU seconds; none when a picture or
// a step did not come.
std::optional<PlayerFigures> zapThrough(ZapDriver& driver, int dwellMs)
{
    const std::optional<QPoint> probe = findBox(driver.display, driver.window, driver.channels.colour(0));
    if (!probe) {
        std::fprintf(stderr, "zap: no picture of %s\n", qPrintable(ZapChannels::name(0)));
        return std::nullopt;
    }
    turnEventLoop(kBeforeFirstSwitchMs);
    PlayerFigures figures;
    for (int channel = 1; channel < driver.channels.count(); ++channel) {
        if (driver.prepare && !driver.prepare()) {
            std::fprintf(stderr, "zap: the keys to %s did not get there\n", qPrintable(ZapChannels::name(channel)));
            return std::nullopt;
        }
        const double cpuBefore = cpuSecondsOf(driver.pid);
        QElapsedTimer clock;
        clock.start();
        driver.keyboard.tap(keys::kReturn);
        const QColor wanted = driver.channels.colour(channel);
        while (!showsColour(pixelAt(driver.display.connection(), driver.window, *probe), wanted)) {
            if (clock.elapsed() > kPictureTimeoutMs) {
                std::fprintf(stderr, "zap: no picture of %s\n", qPrintable(ZapChannels::name(channel)));
                return std::nullopt;
            }
            QCoreApplication::processEvents();
            QThread::usleep(500);
        }
        figures.zapMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        turnEventLoop(static_cast<int>(std::max<qint64>(0, dwellMs - clock.elapsed())));
        figures.cpuSeconds += cpuSecondsOf(driver.pid) - cpuBefore;
    }
    return figures;
}

std::optional<PlayerFigures> runBaseline(XDisplay& display, XKeyboard& keyboard, ZapChannels& channels,
                                         const QString& home, int dwellMs)
{
    const std::optional<QProcessEnvironment> env = KorvidSession::nullAudioEnvironment(display, home);
    if (!env)
        return std::nullopt;
    QStringList arguments{QStringLiteral("zap-raw")};
    for (int i = 0; i < channels.count(); ++i)
        arguments << channels.channelUrl(i);
    QProcess raw;
    raw.setProcessEnvironment(*env);
    // libVLC's own lines go nowhere, as korvid's go to its log.
    raw.setStandardOutputFile(QProcess::nullDevice());
    raw.setStandardErrorFile(QProcess::nullDevice());
    raw.start(QCoreApplication::applicationFilePath(), arguments);
    std::optional<xcb_window_t> window;
    if (!raw.waitForStarted() ||
        !test::waitUntil([&] { return (window = display.findWindow(QStringLiteral("zap-raw"))).has_value(); },
                         kPictureTimeoutMs)) {
        std::fprintf(stderr, "zap: the baseline's window did not come (korvid-bench zap-raw URL alone says why)\n");
        return std::nullopt;
    }
    keyboard.focus(*window);
    ZapDriver driver{display, keyboard, channels, *window, raw.processId(), {}};
    std::optional<PlayerFigures> figures = zapThrough(driver, dwellMs);
    raw.terminate();
    raw.waitForFinished(10000);
    return figures;
}

std::optional<PlayerFigures> runKorvidWindow(XDisplay& display, XKeyboard& keyboard, ZapChannels& channels,
                                             const QString& home, int dwellMs)
{
    const QString source = QStringLiteral("Zap");
    KorvidSession korvid(display, keyboard);
    const std::optional<xcb_window_t> window =
        korvid.startOnMainScreen(home, test::preferencesWith({test::playlistSource(source, channels.playlistUrl())}));
    if (!window || !korvid.playChannel(source, ZapChannels::name(0))) {
        std::fprintf(stderr, "zap: korvid did not play %s:\n%s\n", qPrintable(ZapChannels::name(0)),
                     qPrintable(korvid.out().right(4000)));
        return std::nullopt;
    }
    // The browser's channel column opens on the channel that plays; Down to the next, whose Return is timed.
    const auto prepare = [&] {
        return korvid.openChannels(0) && korvid.browserTap(keys::kDown);
    };
    ZapDriver driver{display, keyboard, channels, *window, korvid.process().processId(), prepare};
    std::optional<PlayerFigures> figures = zapThrough(driver, dwellMs);
    if (!figures) {
        // What the browser did with the keys, for a picture that did not come.
        for (const QString& line : korvid.out().split(u'\n')) {
            if (line.contains(QStringLiteral("ListLevels")))
                std::fprintf(stderr, "%s\n", qPrintable(line));
        }
    }
    korvid.stop();
    return figures;
}

void printRun(int run, const char* player, const PlayerFigures& figures)
{
    QStringList zaps;
    for (const double ms : figures.zapMs)
        zaps << QString::number(ms, 'f', 1);
    std::printf("run=%d player=%s zap_ms=%s cpu_seconds=%.2f\n", run, player, qPrintable(zaps.join(u',')),
                figures.cpuSeconds);
    std::fflush(stdout);
}

int zap(const QStringList& arguments)
{
    const char* usage = "korvid-bench zap [--channels 2..6] [--runs R] [--dwell S] [--burst S] [--seconds S]";
    const std::optional<int> count = countOption(arguments, QStringLiteral("--channels"), 4, 2, usage);
    const std::optional<int> runs = countOption(arguments, QStringLiteral("--runs"), 3, 1, usage);
    const std::optional<int> dwell = countOption(arguments, QStringLiteral("--dwell"), 6, 1, usage);
    const std::optional<int> burst = countOption(arguments, QStringLiteral("--burst"), 6, 0, usage);
    const std::optional<int> seconds = countOption(arguments, QStringLiteral("--seconds"), 30, 5, usage);
    if (!count || !runs || !dwell || !burst || !seconds)
        return 2;
    // A channel's file outlasts its longest request: the burst and the dwell.
    if (*dwell + *burst >= *seconds || *count > 6) {
        std::fprintf(stderr, "usage: %s (at most 6 channels; dwell and burst together shorter than the files)\n",
                     usage);
        return 2;
    }
    QTemporaryDir folder;
    ZapChannels channels(folder.path(), *count, *seconds, *burst);
    if (!channels.make() || !channels.serve())
        return 1;
    XDisplay display(kScreenWidth, kScreenHeight);
    XKeyboard keyboard(display.connection());
    if (!display.isRunning() || !keyboard.isAvailable()) {
        std::fprintf(stderr, "zap: no X server with XTEST could be started\n");
        return 1;
    }
    std::vector<double> korvidZaps;
    std::vector<double> rawZaps;
    std::vector<double> korvidCpu;
    std::vector<double> rawCpu;
    for (int run = 1; run <= *runs; ++run) {
        // The order changes from run to run, so that a change of the machine's load falls on both alike.
        std::optional<PlayerFigures> korvidFigures;
        std::optional<PlayerFigures> rawFigures;
        const QString home = folder.filePath(QStringLiteral("run-%1").arg(run));
        for (const bool korvidsTurn : {run % 2 == 1, run % 2 == 0}) {
            if (korvidsTurn)
                korvidFigures =
                    runKorvidWindow(display, keyboard, channels, home + QStringLiteral("/korvid"), *dwell * 1000);
            else
                rawFigures = runBaseline(display, keyboard, channels, home + QStringLiteral("/raw"), *dwell * 1000);
        }
        if (!korvidFigures || !rawFigures)
            return 1;
        printRun(run, "korvid", *korvidFigures);
        printRun(run, "raw", *rawFigures);
        korvidZaps.insert(korvidZaps.end(), korvidFigures->zapMs.begin(), korvidFigures->zapMs.end());
        rawZaps.insert(rawZaps.end(), rawFigures->zapMs.begin(), rawFigures->zapMs.end());
        korvidCpu.push_back(korvidFigures->cpuSeconds);
        rawCpu.push_back(rawFigures->cpuSeconds);
    }
    const double korvidZap = median(korvidZaps);
    const double rawZap = median(rawZaps);
    const double korvidSeconds = median(korvidCpu);
    const double rawSeconds = median(rawCpu);
    std::printf(
        "zap_ms_korvid=%.1f zap_ms_raw=%.1f zap_ratio=%.2f cpu_seconds_korvid=%.2f cpu_seconds_raw=%.2f "
        "cpu_ratio=%.2f\n",
        korvidZap, rawZap, korvidZap / rawZap, korvidSeconds, rawSeconds, korvidSeconds / rawSeconds);
    std::fflush(stdout);
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("zap", "[--channels 2..6] [--runs R] [--dwell S] [--burst S] [--seconds S]", zap);

}  // namespace korvid::bench
