// korvid-bench xmltv FILE [--cache]: a guide file through the EPG worker's own request handling (read, inflate,
// repair, parse, window sorting, reply building; with --cache also the processed guide's chunk writes).
// korvid-bench xmltv-raw FILE: the baseline on the same (plain) file, expat's streaming parse in 1 MiB reads
// counting `programme` elements.
// korvid-bench xmltv-generate OUT MB [--gzip] [--well-formed]: writes a guide of about MB megabytes around the current
// time.
#include "bench/bench_command.h"

#include "app/caches/gzip.h"
#include "app/epg/chunked_epg_processor.h"
#include "app/epg/epg_messages.h"

#include "glaze/clock.h"

#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <expat.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace korvid::bench {

namespace {

namespace msg = epg_messages;

// Counts replies instead of keeping them: the window would merge and drop them as they come.
class CountingPort : public glaze::WorkerPort {
public:
    // The value is dropped at once, so the run's time and memory include no stored replies.
    void send(glaze::Value) override { ++messages; }
    qint64 messages = 0;
};

// Times one whole request through the processor, then prints the run's own counts and its speed.
// Unusable arguments or a missing file end it with 2 before anything is timed.
int runXmltv(const QStringList& arguments)
{
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "usage: korvid-bench xmltv FILE [--cache]\n");
        return 2;
    }
    const QString path = arguments.first();
    const bool cache = arguments.contains(QStringLiteral("--cache"));
    if (!QFileInfo::exists(path)) {
        std::fprintf(stderr, "no such file: %s\n", qPrintable(path));
        return 2;
    }
    // Chunk writes go to a throw-away cache folder, never the user's.
    QTemporaryDir cacheHome;
    // Set before the processor is made, so a cache path looked up from the environment later on
    // falls in the temporary folder. That folder is declared before the processor and so is
    // removed after it. Without --cache the variable stays as it was.
    if (cache)
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));

    glaze::SystemClock clock;
    ChunkedEpgProcessor processor(clock);
    CountingPort port;
    // The guide goes in whole, as a path and not as a chunk, and the cache flag follows the
    // command line.
    const glaze::Value request =
        glaze::ValueMap{{msg::kXmlFilePath, path},  {msg::kRequestId, QStringLiteral("request_bench_0")},
                        {msg::kIsChunk, false},     {msg::kProviderName, QStringLiteral("bench")},
                        {msg::kShouldCache, cache}, {msg::kMaxArchiveDays, 0}};
    QElapsedTimer timer;
    timer.start();
    // Blocks until the coroutine has finished while still running the event loop, so the time
    // covers the complete handling and lastRun() below describes this request.
    QCoro::waitFor(processor.handle(request, port));
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    const EpgRunStats& run = processor.lastRun();
    // The speed rests on the guide's bytes as the processor counted them, while file_mb is the
    // size on disk; the two can differ for a compressed file.
    const double guideMb = static_cast<double>(run.guideBytes) / (1024.0 * 1024.0);
    std::printf("file_mb=%.1f guide_mb=%.1f channels=%lld shown=%lld replies=%lld repairs=%lld faults=%lld\n",
                static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0), guideMb,
                static_cast<long long>(run.channels), static_cast<long long>(run.shownProgrammes),
                static_cast<long long>(port.messages), static_cast<long long>(run.repairs),
                static_cast<long long>(run.faultsRecovered));
    printResult(Result{.items = run.programmes, .seconds = seconds, .mbPerSecond = guideMb / seconds});
    return 0;
}

// Feeds the file to expat piece by piece and counts start tags, building no records, which gives a
// floor to compare the full run with. Making and freeing the parser are inside the measured time.
int runXmltvRaw(const QStringList& arguments)
{
    if (arguments.size() != 1) {
        std::fprintf(stderr, "usage: korvid-bench xmltv-raw FILE\n");
        return 2;
    }
    QFile file(arguments.first());
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments.first()));
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    XML_Parser parser = XML_ParserCreate(nullptr);
    long long programmes = 0;
    XML_SetUserData(parser, &programmes);
    // Expat takes a plain C function, so the lambda can capture nothing and reaches the counter
    // through the user data pointer set above.
    XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char**) {
        if (std::strcmp(name, "programme") == 0)
            ++*static_cast<long long*>(data);
    });
    constexpr int kRead = 1 << 20;
    qint64 total = 0;
    bool ok = true;
    for (;;) {
        // The file is read straight into expat's own buffer, which saves a copy for each piece. A
        // null buffer means expat could not get the memory, and it is turned into -1 like a failed
        // read.
        void* buffer = XML_GetBuffer(parser, kRead);
        const qint64 got = buffer ? file.read(static_cast<char*>(buffer), kRead) : -1;
        if (got < 0 || XML_ParseBuffer(parser, static_cast<int>(got), got == 0) == XML_STATUS_ERROR) {
            ok = got == 0;
            break;
        }
        total += got;
        // The empty read has already gone to expat as the final piece, so the loop leaves only
        // after the parser was told that the document ended.
        if (got == 0)
            break;
    }
    // The message has to be fetched before the parser is freed, as the error code lives in it.
    if (!ok)
        std::fprintf(stderr, "xmltv-raw: %s\n", XML_ErrorString(XML_GetErrorCode(parser)));
    XML_ParserFree(parser);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double megabytes = static_cast<double>(total) / (1024.0 * 1024.0);
    printResult(Result{.items = programmes, .seconds = seconds, .mbPerSecond = megabytes / seconds});
    return ok ? 0 : 1;
}

// Gives the guide's time form, always in UTC so that the fixed offset at the end holds: 0 becomes
// "19700101000000 +0000".
std::string xmltvTime(qint64 unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC)
               .toString(QStringLiteral("yyyyMMddHHmmss"))
               .toStdString() +
           " +0000";
}

// Half-hour programmes for 2,000 channels from a day ago onwards; about one in 500 titles carries a fault of the
// kind real guides have (a bare "&", an HTML entity), so the repair path is part of the measurement. With
// --well-formed there are none, so a strict parser (xmltv-raw) reads the whole file.
int runXmltvGenerate(const QStringList& arguments)
{
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: korvid-bench xmltv-generate OUT MB [--gzip] [--well-formed]\n");
        return 2;
    }
    const QString out = arguments.at(0);
    // Binary megabytes, so 100 means 104,857,600 bytes. Both positions are fixed: OUT comes first
    // and MB second, with the flags after them.
    const qint64 targetBytes = arguments.at(1).toLongLong() * 1024 * 1024;
    const bool gzip = arguments.contains(QStringLiteral("--gzip"));
    const bool wellFormed = arguments.contains(QStringLiteral("--well-formed"));
    constexpr int kChannels = 2000;
    constexpr qint64 kSlot = 1800;
    constexpr qint64 kApproxProgrammeBytes = 316;
    // One slot across all channels takes about 2,000 * 316 = 632,000 bytes, so 100 MB gives 165
    // programmes a channel and 330,000 in all. The size is an estimate, as titles and numbers vary
    // in length. The lower bound of 1 keeps a tiny target from giving channels without programmes.
    const qint64 perChannel = std::max<qint64>(1, targetBytes / (kChannels * kApproxProgrammeBytes));
    // Rounds the current time down to a half hour, then goes back 86,400 seconds, which is exactly
    // 48 slots, so each start stays on a half-hour boundary. With 165 slots the guide runs from a
    // day ago to about two and a half days ahead.
    const qint64 first = QDateTime::currentSecsSinceEpoch() / kSlot * kSlot - 86400;

    QFile file(out);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 2;
    }
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
        "<tv generator-info-name=\"korvid-bench\">\n";
    // The channels come before the programmes, and the ids, such as "ch0.tv", must match the
    // channel attribute written below.
    for (int c = 0; c < kChannels; ++c)
        text += "  <channel id=\"ch" + std::to_string(c) + ".tv\"><display-name>Channel " + std::to_string(c) +
                "</display-name><icon src=\"http://img.example/ch" + std::to_string(c) + ".png\"/></channel>\n";
    qint64 count = 0;
    QByteArray all;
    // Plain output is written and dropped piece by piece. With --gzip the pieces gather in `all`
    // and are compressed in one go at the last call, so the whole guide is held in memory until
    // then.
    auto flush = [&](bool last) {
        if (gzip) {
            all.append(text.data(), static_cast<qsizetype>(text.size()));
            if (last)
                file.write(*gzipCompress(all));
        } else {
            file.write(text.data(), static_cast<qint64>(text.size()));
        }
        text.clear();
    };
    for (int c = 0; c < kChannels; ++c) {
        // The count runs on across channels, while `i` restarts at 0 for each, so every channel
        // covers the same span of time.
        for (qint64 i = 0; i < perChannel; ++i, ++count) {
            const qint64 start = first + i * kSlot;
            // Chosen by the running count: 7, 1007 and so on get a correctly escaped ampersand,
            // while 507, 1507 and so on get a bare one plus the HTML entity nbsp, which XML does
            // not predefine. At 165 programmes a channel, count 507 is "Show 12" on "ch3.tv".
            const char* fault = wellFormed            ? ""
                                : count % 1000 == 7   ? " &amp; Friends"
                                : count % 1000 == 507 ? " & Co&nbsp;Live"
                                                      : "";
            // The stop time equals the next programme's start, so a channel has neither gaps nor
            // overlaps.
            text += "  <programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(start + kSlot) +
                    "\" channel=\"ch" + std::to_string(c) + ".tv\">\n    <title lang=\"en\">Show " + std::to_string(i) +
                    fault + "</title>\n    <desc lang=\"en\">Episode " + std::to_string(i) +
                    " of the daily programme on channel " + std::to_string(c) +
                    ", with news, weather and a look ahead.</desc>\n    <category lang=\"en\">Magazine</category>\n"
                    "  </programme>\n";
        }
        // Checked once per channel, so the text can pass 8 MiB by up to one channel's programmes
        // before it is handed on.
        if (text.size() > (8u << 20))
            flush(false);
    }
    text += "</tv>\n";
    // Needed in both modes: it writes the remaining text with the closing tag, and with --gzip it
    // is the only call that writes to the file.
    flush(true);
    // With --gzip the bytes are the compressed size, not the guide's.
    std::printf("programmes=%lld bytes=%lld\n", static_cast<long long>(count), static_cast<long long>(file.size()));
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("xmltv", "xmltv FILE [--cache]", runXmltv);
KORVID_BENCH_COMMAND("xmltv-raw", "xmltv-raw FILE", runXmltvRaw);
KORVID_BENCH_COMMAND("xmltv-generate", "xmltv-generate OUT MB [--gzip] [--well-formed]", runXmltvGenerate);

}  // namespace korvid::bench
