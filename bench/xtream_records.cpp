// korvid-bench xtream-live FILE / xtream-vod FILE: a get_live_streams / get_vod_streams reply read straight into
// records by the app's own bulk reader; `items` counts the records kept.
// korvid-bench xtream-generate OUT live|vod COUNT: writes such a reply with COUNT entries.
#include "bench/bench_command.h"

#include "app/foundation/records/bulk_reader.h"
#include "tests/peers/catalogue_generator.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <string>
#include <vector>

namespace korvid::bench {

namespace {

std::optional<QByteArray> readReply(const QStringList& arguments, const char* name) {
  if (arguments.size() != 1) {
    std::fprintf(stderr, "usage: korvid-bench %s FILE\n", name);
    return std::nullopt;
  }
  QFile file(arguments.first());
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments.first()));
    return std::nullopt;
  }
  return file.readAll();
}

template <typename Record, typename Reader>
int runReader(const QStringList& arguments, const char* name, Reader reader) {
  std::optional<QByteArray> reply = readReply(arguments, name);
  if (!reply) return 2;
  const double megabytes = static_cast<double>(reply->size()) / (1024.0 * 1024.0);
  std::vector<Record> kept;
  QElapsedTimer timer;
  timer.start();
  try {
    reader(std::move(*reply), [&](Record&& record) { kept.push_back(std::move(record)); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
  const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  printResult(Result{static_cast<long long>(kept.size()), seconds, seconds > 0 ? megabytes / seconds : 0.0});
  return 0;
}

int runLive(const QStringList& arguments) {
  return runReader<XChannel>(arguments, "xtream-live", [](QByteArray reply, const std::function<void(XChannel&&)>& sink) {
    readLiveStreams(std::move(reply), sink);
  });
}

int runVod(const QStringList& arguments) {
  return runReader<XStream>(arguments, "xtream-vod", [](QByteArray reply, const std::function<void(XStream&&)>& sink) {
    readVodStreams(std::move(reply), sink);
  });
}

int runGenerate(const QStringList& arguments) {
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

KORVID_BENCH_COMMAND("xtream-live", "xtream-live FILE: a get_live_streams reply into channel records", runLive);
KORVID_BENCH_COMMAND("xtream-vod", "xtream-vod FILE: a get_vod_streams reply into movie records", runVod);
KORVID_BENCH_COMMAND("xtream-generate", "xtream-generate OUT live|vod COUNT: writes a reply to measure", runGenerate);

}  // namespace korvid::bench
