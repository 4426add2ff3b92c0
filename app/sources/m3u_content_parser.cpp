#include "app/sources/m3u_content_parser.h"

#include "app/foundation/log/logger.h"

#include <exception>

namespace korvid::isolates {

namespace {

// Why a playlist was refused, in numbers the user can check against the file.
void logDiagnosis(const Logger& logger, const QString& content)
{
    const QList<QStringView> lines = QStringView(content).split(u'\n');
    logger.logI(QStringLiteral("M3U content has %1 lines").arg(lines.size()));
    int infoLines = 0;
    int urlLines = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 100); ++i) {
        const QStringView line = lines[i];
        infoLines += line.startsWith(u"#EXTINF:") ? 1 : 0;
        urlLines += line.startsWith(u"http://") || line.startsWith(u"https://") ? 1 : 0;
    }
    logger.logI(
        QStringLiteral("First 100 lines contain: %1 #EXTINF entries, %2 URL lines").arg(infoLines).arg(urlLines));
}

}  // namespace

m3u::PlaylistRecords _parseM3uContent(const Logger& logger, const QString& content, const QString& providerName,
                                      bool* refused)
{
    if (refused)
        *refused = false;
    logger.logI(
        QStringLiteral("Parsing M3U content for provider: %1 (length: %2)").arg(providerName).arg(content.size()));
    if (content.isEmpty()) {
        logger.logI(QStringLiteral("WARNING: Empty M3U content received for provider: %1").arg(providerName));
        return {};
    }
    if (!content.startsWith(u"#EXTM3U")) {
        logger.logI(QStringLiteral("WARNING: Content doesn't start with #EXTM3U for provider: %1").arg(providerName));
        logger.logI(QStringLiteral("Content sample: %1...").arg(content.left(100)));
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

}  // namespace korvid::isolates
