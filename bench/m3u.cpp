// korvid-bench m3u FILE: a playlist file read into catalogue records by the app's own loading function (the one
// the catalogue worker runs on the cached body, gzip or not), three times; the median run is reported, `items`
// being the channels kept. Its log lines come first.
// korvid-bench m3u-raw FILE: the baseline on the same file, a plain newline scan (`items` counts the lines), three
// times, median reported.
// korvid-bench m3u-generate OUT COUNT [GROUPS]: writes a playlist of COUNT entries over GROUPS groups (default 200).
#include "bench/bench_command.h"

#include "app/foundation/log/logger.h"
#include "app/sources/m3u_content_parser.h"
#include "tests/peers/catalogue_generator.h"

#include <glaze/clock.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace korvid::bench {

namespace {

constexpr int kMedianRuns = 3;

// Runs `count(kept)` three times and prints the median run over `megabytes` of input; `count` gives the items.
// What a run made is kept in `kept` and dropped before the next run's clock starts: freeing is not reading.
template <typename Kept, typename Count>
int runMedian(const char* name, double megabytes, Count count)
{
    std::array<double, kMedianRuns> seconds{};
    qsizetype items = 0;
    for (double& run : seconds) {
        Kept kept{};
        QElapsedTimer timer;
        timer.start();
        try {
            items = count(kept);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", name, e.what());
            return 1;
        }
        run = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[kMedianRuns / 2];
    printResult(Result{static_cast<long long>(items), median, median > 0 ? megabytes / median : 0.0});
    return 0;
}

// FILE, the one argument, when it can be read; else the usage or the failure is printed.
std::optional<QString> readableFile(const QStringList& arguments, const char* name)
{
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: korvid-bench %s FILE\n", name);
        return std::nullopt;
    }
    if (!QFileInfo(arguments.first()).isReadable()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments.first()));
        return std::nullopt;
    }
    return arguments.first();
}

int runM3u(const QStringList& arguments)
{
    const std::optional<QString> path = readableFile(arguments, "m3u");
    if (!path)
        return 2;
    glaze::SystemClock clock;
    const Logger logger(clock);
    const double megabytes = static_cast<double>(QFileInfo(*path).size()) / (1024.0 * 1024.0);
    return runMedian<m3u::PlaylistRecords>("m3u", megabytes, [&](m3u::PlaylistRecords& kept) {
        // The app's own loading function on the cached body file: read in chunks, never held whole.
        bool refused = false;
        kept = isolates::_parseM3uFile(logger, *path, QStringLiteral("bench"), &refused);
        if (refused)
            throw std::runtime_error("the playlist was refused");
        return kept.channels;
    });
}

int runM3uRaw(const QStringList& arguments)
{
    const std::optional<QString> path = readableFile(arguments, "m3u-raw");
    QFile file(path.value_or(QString()));
    if (!path || !file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = file.readAll();
    const double megabytes = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
    return runMedian<qsizetype>("m3u-raw", megabytes, [&bytes](qsizetype&) {
        qsizetype lines = 0;
        const char* p = bytes.constData();
        const char* const end = p + bytes.size();
        while (const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
            ++lines;
            p = static_cast<const char*>(found) + 1;
        }
        return lines;
    });
}

int runM3uGenerate(const QStringList& arguments)
{
    bool countOk = false;
    const int count = arguments.value(1).toInt(&countOk);
    bool groupsOk = true;
    const int groups = arguments.size() > 2 ? arguments.value(2).toInt(&groupsOk) : 200;
    if (arguments.size() < 2 || arguments.size() > 3 || !countOk || count < 0 || !groupsOk || groups < 1) {
        std::fprintf(stderr, "usage: korvid-bench m3u-generate OUT COUNT [GROUPS]\n");
        return 2;
    }
    QFile out(arguments.first());
    const std::string playlist = peers::m3uPlaylist(count, groups, "http://127.0.0.1:8080");
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(playlist.data(), static_cast<qint64>(playlist.size())) != static_cast<qint64>(playlist.size())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(arguments.first()));
        return 1;
    }
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("m3u", "FILE", runM3u);
KORVID_BENCH_COMMAND("m3u-raw", "FILE", runM3uRaw);
KORVID_BENCH_COMMAND("m3u-generate", "OUT COUNT [GROUPS]", runM3uGenerate);

}  // namespace korvid::bench
