#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// File steps shared by the disk caches. Safe on any thread; callers serialise writers of one path (KeyLock).
namespace korvid {

// A file written a piece at a time beside `path` (as "<path>.tmp_<µs>") that replaces `path` only once committed,
// so readers see the old whole file or the new whole file, never a partial one. A part that is not committed is
// removed when the object goes. One thread at a time; it may move between threads between calls.
class PartFile {
public:
    explicit PartFile(QString path);
    ~PartFile();
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    // Appends the bytes; false (the reason in error()) when the part could not be made or written.
    bool write(QByteArrayView bytes);
    // Flushes the part to disk and renames it over the path. None on success, else the error text.
    std::optional<QString> commit();
    // Removes the part now.
    void discard();

    const QString& path() const { return _path; }
    const QString& partPath() const { return _partPath; }
    qint64 size() const { return _size; }
    // The first two bytes written (fewer when fewer came): enough to tell gzip from plain bytes.
    const QByteArray& head() const { return _head; }
    const QString& error() const { return _error; }

private:
    void close();

    QString _path;
    QString _partPath;
    int _fd = -1;
    qint64 _size = 0;
    QByteArray _head;
    QString _error;
};

// Writes the bytes to a part beside path, flushes them to disk and renames the part over path, as PartFile does.
// None on success, else the error text.
std::optional<QString> replaceFileAtomically(const QString& path, QByteArrayView bytes);
// The same with the file's bytes in pieces, written one after another without being joined in memory first.
std::optional<QString> replaceFileAtomically(const QString& path, const QList<QByteArrayView>& pieces);

// All bytes of the file; none (with the reason in *error when given) when it cannot be read.
std::optional<QByteArray> readWholeFile(const QString& path, QString* error = nullptr);

}  // namespace korvid
