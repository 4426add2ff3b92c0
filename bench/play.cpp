// korvid-bench play URL SECONDS [--network-caching MS]: plays an address through a window's bridge and its video
// view (offscreen) for SECONDS and prints the CPU seconds the process used.
#include "bench/bench_command.h"
#include "bench/player_bench_window.h"

#include <cstdio>

namespace korvid::bench {

namespace {

int play(const QStringList& arguments)
{
    const double seconds = arguments.value(1).toDouble();
    if (arguments.size() < 2 || seconds <= 0)
        return 2;
    int networkCacheMs = 5000;
    if (const auto option = arguments.indexOf(QStringLiteral("--network-caching")); option > 1)
        networkCacheMs = arguments.value(option + 1).toInt();
    const double cpuBefore = processCpuSeconds();
    double playing = 0;
    double firstFrame = 0;
    // The window is made and closed inside the measured CPU time: its player's start and end count too.
    const bool played = [&] {
        PlayerBenchWindow player;
        return runPlayerBench(player, arguments.first(), networkCacheMs, seconds, &playing, &firstFrame);
    }();
    if (!played) {
        std::fprintf(stderr, "play: no picture from %s\n", qPrintable(arguments.first()));
        return 1;
    }
    std::printf("cpu_seconds=%.3f seconds=%.3f peak_rss_mb=%.1f\n", processCpuSeconds() - cpuBefore, seconds,
                peakRssMb());
    std::fflush(stdout);
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("play", "URL SECONDS [--network-caching MS]", play);

}  // namespace korvid::bench
