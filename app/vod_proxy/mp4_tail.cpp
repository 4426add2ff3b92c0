/*
 * Stores the end of a media file behind an 8-byte header that holds its start offset, and
 * remembers that start and the length in memory. The bytes stay on disk; readers find them through
 * the path and the offsets. Both load and store set the two fields only after their checks have
 * passed, and a length of 0 means that there is no tail.
 */
#include "app/vod_proxy/mp4_tail.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

namespace korvid::vod_proxy {

Mp4Tail::Mp4Tail(QString path, qint64 budgetBytes, Log log)
    : _path(std::move(path)), _budget(budgetBytes), _log(std::move(log))
{
}

// Clears the fields together with the file, so present() and covers() turn false at once and no
// reader is sent to a removed file.
void Mp4Tail::drop(const QString& why)
{
    _log(QStringLiteral("[MP4] %1. Invalidating the stored tail.").arg(why));
    _start = 0;
    _length = 0;
    QFile::remove(_path);
}

void Mp4Tail::load(std::optional<qint64> total)
{
    QFile file(_path);
    if (!file.open(QIODevice::ReadOnly)) {
        _log(QStringLiteral("[MP4] No tail file found on disk"));
        return;
    }
    const QByteArray header = file.read(kHeaderBytes);
    const qint64 length = file.size() - kHeaderBytes;
    file.close();
    if (header.size() < kHeaderBytes || length <= 0) {
        drop(QStringLiteral("Tail file too small: %1 bytes").arg(std::max<qint64>(length + kHeaderBytes, 0)));
        return;
    }
    const qint64 start = qFromBigEndian<qint64>(header.constData());
    if (total) {
        // With a budget of 1000 and a total of 5000, only start 4000 with 1000 bytes passes. For a
        // total of 600 the start must be 0 and the length 600.
        if (start != startFor(*total) || start + length != *total) {
            drop(QStringLiteral("Cached tail %1+%2 is not the end of a file of %3 bytes")
                     .arg(start)
                     .arg(length)
                     .arg(*total));
            return;
        }
    } else if (start < kLowestUntrustedStart || start + length <= _budget + 1) {
        drop(QStringLiteral("Cached tail start (%1) is suspiciously low").arg(start));
        return;
    }
    _start = start;
    _length = length;
    _log(QStringLiteral("[MP4] Loaded tail from disk: %1 bytes starting at %2").arg(length).arg(start));
}

bool Mp4Tail::store(qint64 start, const QString& downloadPath)
{
    QFile download(downloadPath);
    QSaveFile out(_path);
    char header[kHeaderBytes];
    qToBigEndian<qint64>(start, header);
    // The size is checked before readAll, so no more than the budget is loaded into memory.
    bool ok = download.open(QIODevice::ReadOnly) && download.size() <= _budget && out.open(QIODevice::WriteOnly);
    const QByteArray bytes = ok ? download.readAll() : QByteArray();
    ok = ok && !bytes.isEmpty() && out.write(header, kHeaderBytes) == kHeaderBytes &&
         out.write(bytes) == bytes.size() && out.commit();
    download.close();
    // The download is removed whether or not the save worked. After a failure the earlier tail
    // stays usable, since neither the fields nor the uncommitted file have replaced it.
    QFile::remove(downloadPath);
    if (!ok) {
        _log(QStringLiteral("[MP4] Failed to save tail to disk"));
        return false;
    }
    _start = start;
    _length = bytes.size();
    _log(QStringLiteral("[MP4] Tail buffered: %1 bytes (%2-%3)").arg(_length).arg(start).arg(end() - 1));
    return true;
}

}  // namespace korvid::vod_proxy
