// korvid-bench m3u FILE: a playlist read into catalogue records by the app's own playlist function (the one every
// M3U loading path shares), three times; the median run is reported, `items` being the channels kept.
// korvid-bench m3u-raw FILE: the baseline on the same file, a plain newline scan (`items` counts the lines), three
// times, median reported.
// korvid-bench m3u-generate OUT COUNT [GROUPS]: writes a playlist of COUNT entries over GROUPS groups (default 200).
#include "bench/bench_command.h"

#include "app/sources/m3u_playlist.h"
#include "tests/peers/catalogue_generator.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace korvid::bench {

namespace {

constexpr int kRuns = 3;

// Runs `count(bytes, kept)` on FILE's bytes three times and prints the median run; `count` gives the items.
// What a run made is kept in `kept` and dropped before the next run's clock starts: freeing is not reading.
template <typename Kept, typename Count>
int runOnFile(const QStringList& arguments, const char* name, Count count)
{
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: korvid-bench %s FILE\n", name);
        return 2;
    }
    QFile file(arguments.first());
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments.first()));
        return 2;
    }
    const QByteArray bytes = file.readAll();
    const double megabytes = static_cast<double>(bytes.size()) / (1024.0 * 1024.0);
    std::array<double, kRuns> seconds{};
    qsizetype items = 0;
    for (double& run : seconds) {
        Kept kept{};
        QElapsedTimer timer;
        timer.start();
        try {
            items = count(bytes, kept);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", name, e.what());
            return 1;
        }
        run = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[kRuns / 2];
    printResult(Result{static_cast<long long>(items), median, median > 0 ? megabytes / median : 0.0});
    return 0;
}

int runM3u(const QStringList& arguments)
{
    return runOnFile<m3u::PlaylistRecords>(arguments, "m3u", [](const QByteArray& bytes, m3u::PlaylistRecords& kept) {
        // The reader takes the body's UTF-8 bytes: decoding the kept fields is part of the work.
        kept = m3u::readPlaylistRecords(QByteArrayView(bytes), QStringLiteral("bench"));
        return kept.channels;
    });
}

int runM3uRaw(const QStringList& arguments)
{
    return runOnFile<qsizetype>(arguments, "m3u-raw", [](const QByteArray& bytes, qsizetype&) {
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
