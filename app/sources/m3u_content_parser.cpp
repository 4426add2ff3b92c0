#include "app/sources/m3u_content_parser.h"

#include "app/foundation/log/logger.h"

#include <algorithm>
#include <exception>

namespace korvid::isolates {

namespace {

// Why a playlist was refused, in numbers the user can check against the file.
void logDiagnosis(const Logger& logger, QByteArrayView content)
{
    qsizetype lines = 1;
    int infoLines = 0;
    int urlLines = 0;
    for (qsizetype from = 0;;) {
        const qsizetype end = content.indexOf('\n', from);
        const QByteArrayView line = content.sliced(from, (end < 0 ? content.size() : end) - from);
        if (lines <= 100) {
            infoLines += line.startsWith("#EXTINF:") ? 1 : 0;
            urlLines += line.startsWith("http://") || line.startsWith("https://") ? 1 : 0;
        }
        if (end < 0)
            break;
        ++lines;
        from = end + 1;
    }
    logger.logI(QStringLiteral("M3U content has %1 lines").arg(lines));
    logger.logI(
        QStringLiteral("First 100 lines contain: %1 #EXTINF entries, %2 URL lines").arg(infoLines).arg(urlLines));
}

// `length`: of the content as the caller holds it, for the log.
m3u::PlaylistRecords parseContent(const Logger& logger, QByteArrayView content, qsizetype length,
                                  const QString& providerName, bool* refused)
{
    if (refused)
        *refused = false;
    logger.logI(QStringLiteral("Parsing M3U content for provider: %1 (length: %2)").arg(providerName).arg(length));
    if (content.isEmpty()) {
        logger.logI(QStringLiteral("WARNING: Empty M3U content received for provider: %1").arg(providerName));
        return {};
    }
    if (!content.startsWith("#EXTM3U") && !content.startsWith("\xEF\xBB\xBF#EXTM3U")) {
        logger.logI(QStringLiteral("WARNING: Content doesn't start with #EXTM3U for provider: %1").arg(providerName));
        // 400 bytes hold at least 100 characters of any text.
        logger.logI(QStringLiteral("Content sample: %1...")
                        .arg(QString::fromUtf8(content.first(std::min<qsizetype>(content.size(), 400))).left(100)));
    }

    m3u::PlaylistRecords records;
    try {
        records = m3u::readPlaylistRecords(content, providerName, &logger);
        logger.logI(QStringLiteral("M3U parsing stats for %1: processed %2 channels in %3 categories")
                        .arg(providerName)
                        .arg(records.channels)
                        .arg(records.cats.size()));
        if (records.emptyLinks + records.emptyTitles > 0) {
            logger.logI(QStringLiteral("M3U parsing skipped channels: %1 with empty URLs, %2 with empty names")
                            .arg(records.emptyLinks)
                            .arg(records.emptyTitles));
        }
        if (records.cats.empty()) {
            logger.logI(
                QStringLiteral("WARNING: No categories were created from M3U for provider: %1").arg(providerName));
        }
        if (records.channels == 0) {
            logger.logI(
                QStringLiteral("WARNING: No channels were created from M3U for provider: %1").arg(providerName));
        }
    } catch (const std::exception& error) {
        logger.logI(
            QStringLiteral("Isolate M3U parsing error for %1: %2").arg(providerName, QString::fromUtf8(error.what())));
        logDiagnosis(logger, content);
        if (refused)
            *refused = true;
    }

    if (records.cats.empty()) {
        logger.logI(
            QStringLiteral("Creating default category for %1 since no categories were found").arg(providerName));
        records.cats.insertOrAssign(QStringLiteral("1"), XCategory{QStringLiteral("1"), providerName, 0, {}});
    }
    if (records.channels == 0) {
        logger.logI(QStringLiteral("No channels were successfully parsed for %1").arg(providerName));
    }
    return records;
}

}  // namespace

m3u::PlaylistRecords _parseM3uContent(const Logger& logger, QByteArrayView utf8, const QString& providerName,
                                      bool* refused)
{
    return parseContent(logger, utf8, utf8.size(), providerName, refused);
}

m3u::PlaylistRecords _parseM3uContent(const Logger& logger, const QString& content, const QString& providerName,
                                      bool* refused)
{
    return parseContent(logger, content.toUtf8(), content.size(), providerName, refused);
}

}  // namespace korvid::isolates
