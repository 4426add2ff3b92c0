/*
 * Turns a playlist, held as text or stored in a file, into catalogue records and logs how that
 * went. Both entry points wrap their input in a byte source and share one path: sample the start,
 * hand the source to the playlist reader, then fill in a default category if none came back. The
 * source is read several times over, so each reading step rewinds it first. A refused playlist is
 * scanned once more for the log, while a file error passes through to the caller.
 */
#include "app/sources/m3u_content_parser.h"

#include "app/foundation/log/logger.h"
#include "app/sources/m3u_playlist_file.h"

#include <algorithm>
#include <exception>

namespace korvid::isolates {

namespace {

// Why a playlist was refused, in numbers the user can check against the file.
void logDiagnosis(const Logger& logger, m3u::PlaylistByteSource& content)
{
    // Counts line feeds plus one, so "a\nb" gives 2 and so does "a\n"; inside the loop it is the
    // number of the current line.
    qsizetype lines = 1;
    int infoLines = 0;
    int urlLines = 0;
    content.rewind();
    std::vector<char> buffer(m3u::kPlaylistChunkBytes);
    m3u::readInChunks(content, buffer, [&](QByteArrayView bytes, bool atEnd) -> qsizetype {
        for (qsizetype from = 0;;) {
            const qsizetype end = bytes.indexOf('\n', from);
            // Returning the start of the unfinished line makes readInChunks present it again with
            // more bytes behind it, so a prefix split between chunks is still recognised.
            if (end < 0 && !atEnd)
                return from;  // the line's end is in the next chunk
            const QByteArrayView line = bytes.sliced(from, (end < 0 ? bytes.size() : end) - from);
            if (lines <= 100) {
                infoLines += line.startsWith("#EXTINF:") ? 1 : 0;
                urlLines += line.startsWith("http://") || line.startsWith("https://") ? 1 : 0;
            }
            if (end < 0)
                return bytes.size();
            ++lines;
            from = end + 1;
        }
    });
    logger.logI(QStringLiteral("M3U content has %1 lines").arg(lines));
    logger.logI(
        QStringLiteral("First 100 lines contain: %1 #EXTINF entries, %2 URL lines").arg(infoLines).arg(urlLines));
}

// The first `size` bytes of the content (fewer when it is shorter).
QByteArray head(m3u::PlaylistByteSource& content, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    qsizetype filled = 0;
    content.rewind();
    // A read may give fewer bytes than asked for; only 0 means the end.
    while (filled < size) {
        const qsizetype got = content.read(bytes.data() + filled, size - filled);
        if (got == 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
}

// `length`: of the content as the caller holds it, for the log.
m3u::PlaylistRecords parseContent(const Logger& logger, m3u::PlaylistByteSource& content, qint64 length,
                                  const QString& providerName, bool* refused)
{
    if (refused)
        *refused = false;
    logger.logI(QStringLiteral("Parsing M3U content for provider: %1 (length: %2)").arg(providerName).arg(length));
    // 400 bytes hold at least 100 characters of any text.
    const QByteArray start = head(content, 400);
    if (start.isEmpty()) {
        logger.logI(QStringLiteral("WARNING: Empty M3U content received for provider: %1").arg(providerName));
        return {};
    }
    // Only a warning: the reader decides, and it also accepts a first line starting with "#M3U".
    if (!start.startsWith("#EXTM3U") && !start.startsWith("\xEF\xBB\xBF#EXTM3U")) {
        logger.logI(QStringLiteral("WARNING: Content doesn't start with #EXTM3U for provider: %1").arg(providerName));
        logger.logI(QStringLiteral("Content sample: %1...").arg(QString::fromUtf8(start).left(100)));
    }

    // Stays empty when the reader throws, which leads to the default category below.
    m3u::PlaylistRecords records;
    try {
        records = m3u::readPlaylistRecords(content, providerName, &logger);
        logger.logI(QStringLiteral("M3U parsing stats for %1: processed %2 channels in %3 categories")
                        .arg(providerName)
                        .arg(records.channels)
                        .arg(records.cats.size()));
        // The counts don't overlap: an entry lacking both link and title counts under links only.
        // With 10 entries, 2 without a link and 1 more without a title, 7 channels remain.
        if (records.emptyLinks + records.emptyTitles > 0) {
            logger.logI(QStringLiteral("M3U parsing skipped channels: %1 with empty URLs, %2 with empty names")
                            .arg(records.emptyLinks)
                            .arg(records.emptyTitles));
        }
        if (records.cats.empty()) {
            logger.logI(
                QStringLiteral("WARNING: No categories were created from M3U for provider: %1").arg(providerName));
        }
        // Can hold although categories exist, since an entry without a link still creates its
        // group.
        if (records.channels == 0) {
            logger.logI(
                QStringLiteral("WARNING: No channels were created from M3U for provider: %1").arg(providerName));
        }
    } catch (const m3u::PlaylistFileError&) {
        throw;  // not a playlist the reader refused: a file that cannot be read as text
    } catch (const std::exception& error) {
        logger.logI(
            QStringLiteral("Isolate M3U parsing error for %1: %2").arg(providerName, QString::fromUtf8(error.what())));
        logDiagnosis(logger, content);
        if (refused)
            *refused = true;
    }

    // Also reached without a refusal, by a playlist with a valid header and no entries; `refused`
    // then stays false, which is how the caller tells the two apart.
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

m3u::PlaylistRecords _parseM3uContent(const Logger& logger, const QString& content, const QString& providerName,
                                      bool* refused)
{
    // Must outlive `bytes`, which reads from this buffer.
    const QByteArray utf8 = content.toUtf8();
    m3u::PlaylistBytes bytes(utf8);
    // The logged length is in UTF-16 units, not bytes: "é" counts 1 here but takes 2 bytes in
    // `utf8`.
    return parseContent(logger, bytes, content.size(), providerName, refused);
}

m3u::PlaylistRecords _parseM3uFile(const Logger& logger, const QString& path, const QString& providerName,
                                   bool* refused)
{
    m3u::PlaylistFile content(path);
    return parseContent(logger, content, content.fileSize(), providerName, refused);
}

}  // namespace korvid::isolates
