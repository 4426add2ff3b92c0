// korvid-bench map-codec [KEYS] [RUNS] / map-json [KEYS] [RUNS]: decodes one map of KEYS distinct keys (default
// 100,000) from the method channel's binary form / from a parsed JSON object into a glaze::Value, RUNS times
// (default 3); `seconds` is the median run. Building the input is not timed.
#include "bench/bench_command.h"

#include "glaze/standard_method_codec.h"
#include "glaze/value_json.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace korvid::bench {

namespace {

struct Shape {
    int keys = 100000;
    int runs = 3;
};

std::optional<Shape> shapeOf(const QStringList& arguments, const char* name)
{
    Shape shape;
    bool keysOk = true;
    bool runsOk = true;
    if (arguments.size() > 0)
        shape.keys = arguments.at(0).toInt(&keysOk);
    if (arguments.size() > 1)
        shape.runs = arguments.at(1).toInt(&runsOk);
    if (arguments.size() > 2 || !keysOk || !runsOk || shape.keys < 0 || shape.runs < 1) {
        std::fprintf(stderr, "usage: korvid-bench %s [KEYS] [RUNS]\n", name);
        return std::nullopt;
    }
    return shape;
}

QString keyOf(int i)
{
    return QStringLiteral("key-%1").arg(i);
}

// Times `decode` RUNS times and prints the median; `decode` returns the number of keys it read.
template <typename Decode>
int measure(const Shape& shape, Decode decode)
{
    std::vector<double> seconds;
    long long keys = 0;
    for (int run = 0; run < shape.runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        keys = decode();
        seconds.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    printResult(Result{keys, seconds[seconds.size() / 2], std::nullopt});
    return keys == shape.keys ? 0 : 1;
}

int runCodec(const QStringList& arguments)
{
    const std::optional<Shape> shape = shapeOf(arguments, "map-codec");
    if (!shape)
        return 2;
    glaze::ValueMap map;
    map.reserve(static_cast<std::size_t>(shape->keys));
    for (int i = 0; i < shape->keys; ++i)
        map.insert(keyOf(i), glaze::Value(i));
    const QByteArray bytes = glaze::StandardMethodCodec::encodeValue(glaze::Value(std::move(map)));
    return measure(*shape, [&bytes]() -> long long {
        const std::optional<glaze::Value> decoded = glaze::StandardMethodCodec::decodeValue(bytes);
        return decoded && decoded->isMap() ? static_cast<long long>(decoded->map().size()) : -1;
    });
}

int runJson(const QStringList& arguments)
{
    const std::optional<Shape> shape = shapeOf(arguments, "map-json");
    if (!shape)
        return 2;
    // Appended straight to the object's entry list: keyed insertion into the JSON library's ordered object is
    // itself linear per key, and only the conversion is measured here.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    auto& entries = json.get_ref<nlohmann::ordered_json::object_t&>();
    entries.reserve(static_cast<std::size_t>(shape->keys));
    for (int i = 0; i < shape->keys; ++i)
        entries.emplace_back(keyOf(i).toStdString(), i);
    return measure(*shape, [&json]() -> long long {
        const glaze::Value decoded = glaze::valueFromJson(json);
        return decoded.isMap() ? static_cast<long long>(decoded.map().size()) : -1;
    });
}

}  // namespace

KORVID_BENCH_COMMAND("map-codec", "map-codec [KEYS] [RUNS]: one map of KEYS keys from the channel's binary form",
                     runCodec);
KORVID_BENCH_COMMAND("map-json", "map-json [KEYS] [RUNS]: one map of KEYS keys from a parsed JSON object", runJson);

}  // namespace korvid::bench
