// korvid-bench xtream-live FILE / xtream-vod FILE: a get_live_streams / get_vod_streams reply read straight into
// records by the app's own bulk reader; `items` counts the records kept.
// korvid-bench xtream-raw FILE: the baseline on the same file, simdjson on-demand reading `name`, `stream_id` and
// `epg_channel_id` of every element with a parser made for the run, no records; `items` counts the elements.
// korvid-bench xtream-generate OUT live|vod COUNT: writes such a reply with COUNT entries.
// With --warm N, the reader and the baseline run N more times in the same process after the first (cold) run;
// mb_per_s is the cold run's, warm_mb_per_s the median of the warm ones.
#include "bench/bench_command.h"

#include "app/foundation/records/bulk_reader.h"
#include "tests/peers/catalogue_generator.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

#include <simdjson.h>

#include <cstdio>
#include <string>
#include <vector>

namespace korvid::bench {

namespace {

std::optional<QByteArray> readReply(const QStringList& arguments, const char* name)
{
    bool warmOk = true;
    const bool warmGiven = arguments.contains(QStringLiteral("--warm"));
    if (warmGiven)
        (void)optionValue(arguments, QStringLiteral("--warm"), QString()).toInt(&warmOk);
    if (arguments.size() != (warmGiven ? 3 : 1) || !warmOk || arguments.first().startsWith(u"--")) {
        std::fprintf(stderr, "usage: korvid-bench %s FILE [--warm N]\n", name);
        return std::nullopt;
    }
    QFile file(arguments.first());
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments.first()));
        return std::nullopt;
    }
    return file.readAll();
}

// One timed run: items read and seconds taken, or nothing when the reply could not be read.
struct Run {
    long long items = 0;
    double seconds = 0;
};

// Runs `once` on a fresh copy of the reply: first cold, then --warm N more times; prints the cold run's figures and
// the warm runs' median.
template <typename Once>
int runColdThenWarm(const QStringList& arguments, const char* name, Once once)
{
    std::optional<QByteArray> reply = readReply(arguments, name);
    if (!reply)
        return 2;
    const double megabytes = static_cast<double>(reply->size()) / (1024.0 * 1024.0);
    const int warmRuns = optionValue(arguments, QStringLiteral("--warm"), QStringLiteral("0")).toInt();
    std::optional<Run> cold;
    std::vector<double> warm;
    for (int run = 0; run <= warmRuns; ++run) {
        std::optional<Run> result = once(QByteArray(*reply));
        if (!result)
            return 1;
        if (!cold)
            cold = result;
        else
            warm.push_back(result->seconds);
    }
    const auto rate = [megabytes](double seconds) {
        return seconds > 0 ? megabytes / seconds : 0.0;
    };
    Result result{cold->items, cold->seconds, rate(cold->seconds)};
    if (!warm.empty()) {
        std::sort(warm.begin(), warm.end());
        result.warmMbPerSecond = rate(warm[warm.size() / 2]);
    }
    printResult(result);
    return 0;
}

template <typename Record, typename Reader>
int runReader(const QStringList& arguments, const char* name, Reader reader)
{
    return runColdThenWarm(arguments, name, [name, reader](QByteArray reply) -> std::optional<Run> {
        // Kept in parts that never move, as the catalogue's per-category lists grow: the figure is the reader's,
        // not that of one 300,000-record vector doubling.
        constexpr std::size_t kPart = 4096;
        std::vector<std::vector<Record>> kept;
        long long records = 0;
        QElapsedTimer timer;
        timer.start();
        try {
            reader(std::move(reply), [&](Record&& record) {
                if (kept.empty() || kept.back().size() == kPart)
                    kept.emplace_back().reserve(kPart);
                kept.back().push_back(std::move(record));
                ++records;
            });
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", name, e.what());
            return std::nullopt;
        }
        return Run{records, static_cast<double>(timer.nsecsElapsed()) / 1e9};
    });
}

int runLive(const QStringList& arguments)
{
    return runReader<XChannel>(arguments, "xtream-live",
                               [](QByteArray reply, const std::function<void(XChannel &&)>& sink) {
                                   readLiveStreams(std::move(reply), sink);
                               });
}

int runVod(const QStringList& arguments)
{
    return runReader<XStream>(
        arguments, "xtream-vod",
        [](QByteArray reply, const std::function<void(XStream &&)>& sink) { readVodStreams(std::move(reply), sink); });
}

// simdjson reads up to SIMDJSON_PADDING bytes past the text; the padding is made before the timer starts, as a
// download that lands in a padded buffer would have it.
std::optional<Run> readRawOnce(QByteArray reply)
{
    const std::size_t size = static_cast<std::size_t>(reply.size());
    reply.reserve(reply.size() + static_cast<qsizetype>(simdjson::SIMDJSON_PADDING));
    QElapsedTimer timer;
    timer.start();
    // A parser of its own, made on the clock: the reader makes one for each reply it reads, so a warm run of either
    // starts from a warm allocator, neither from buffers an earlier run left sized and touched.
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    simdjson::ondemand::array array;
    long long elements = 0;
    std::size_t checksum = 0;  // keeps the reads from being optimised away
    const auto fail = [](simdjson::error_code error) -> std::optional<Run> {
        std::fprintf(stderr, "xtream-raw: %s\n", simdjson::error_message(error));
        return std::nullopt;
    };
    if (auto error = parser.iterate(reply.constData(), size, static_cast<std::size_t>(reply.capacity())).get(document))
        return fail(error);
    if (auto error = document.get_array().get(array))
        return fail(error);
    for (auto element : array) {
        simdjson::ondemand::object object;
        if (auto error = element.get_object().get(object))
            return fail(error);
        for (auto field : object) {
            std::string_view key;
            if (auto error = field.unescaped_key().get(key))
                return fail(error);
            if (key == "name" || key == "epg_channel_id") {
                std::string_view text;
                if (!field.value().get_string().get(text))
                    checksum += text.size();
            } else if (key == "stream_id") {
                int64_t id = 0;
                if (!field.value().get_int64().get(id))
                    checksum += static_cast<std::size_t>(id);
            }
        }
        ++elements;
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    if (checksum == 0)
        std::fprintf(stderr, "xtream-raw: no fields read\n");
    return Run{elements, seconds};
}

int runRaw(const QStringList& arguments)
{
    return runColdThenWarm(arguments, "xtream-raw", [](QByteArray reply) { return readRawOnce(std::move(reply)); });
}

int runGenerate(const QStringList& arguments)
{
    bool countOk = false;
    const int count = arguments.value(2).toInt(&countOk);
    const QString kind = arguments.value(1);
    if (arguments.size() != 3 || !countOk || count < 0 || (kind != u"live" && kind != u"vod")) {
        std::fprintf(stderr, "usage: korvid-bench xtream-generate OUT live|vod COUNT\n");
        return 2;
    }
    peers::CatalogueSizes sizes;
    sizes.categories = 50;
    (kind == u"live" ? sizes.channels : sizes.movies) = count;
    const std::string body = kind == u"live" ? peers::liveStreamsJson(sizes) : peers::vodStreamsJson(sizes);
    QFile out(arguments.first());
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(body.data(), static_cast<qint64>(body.size())) != static_cast<qint64>(body.size())) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(arguments.first()));
        return 1;
    }
    printResult(Result{count, std::nullopt, std::nullopt, false});
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("xtream-live", "xtream-live FILE [--warm N]: a get_live_streams reply into channel records",
                     runLive);
KORVID_BENCH_COMMAND("xtream-vod", "xtream-vod FILE [--warm N]: a get_vod_streams reply into movie records", runVod);
KORVID_BENCH_COMMAND("xtream-raw", "xtream-raw FILE [--warm N]: simdjson on-demand over the same reply, no records",
                     runRaw);
KORVID_BENCH_COMMAND("xtream-generate", "xtream-generate OUT live|vod COUNT: writes a reply to measure", runGenerate);

}  // namespace korvid::bench
