#include "app/caches/atomic_file.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

namespace korvid {

namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

qint64 wallMicros()
{
    // Only names the part; two parts of one path made in the same microsecond take the next free name.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

PartFile::PartFile(QString path) : _path(std::move(path))
{
    for (qint64 micros = wallMicros(); _fd < 0; ++micros) {
        _partPath = _path + QStringLiteral(".tmp_") + QString::number(micros);
        _fd = ::open(QFile::encodeName(_partPath).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (_fd < 0 && errno != EEXIST) {
            _error = QStringLiteral("cannot create %1: %2").arg(_partPath, errnoText());
            _partPath.clear();
            return;
        }
    }
}

PartFile::~PartFile()
{
    discard();
}

bool PartFile::write(QByteArrayView bytes)
{
    if (_fd < 0) {
        if (_error.isEmpty())
            _error = QStringLiteral("the part of %1 is closed").arg(_path);
        return false;
    }
    if (_head.size() < 2)
        _head.append(bytes.first(std::min<qsizetype>(bytes.size(), 2 - _head.size())));
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(_fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            _error = QStringLiteral("write failed: ") + errnoText();
            discard();
            return false;
        }
        data += written;
        left -= written;
        _size += written;
    }
    return true;
}

std::optional<QString> PartFile::commit()
{
    if (_fd < 0)
        return _error.isEmpty() ? QStringLiteral("the part of %1 is closed").arg(_path) : _error;
    if (::fsync(_fd) != 0) {
        _error = QStringLiteral("flush failed: ") + errnoText();
        discard();
        return _error;
    }
    const int fd = std::exchange(_fd, -1);
    if (::close(fd) != 0) {
        _error = QStringLiteral("close failed: ") + errnoText();
        discard();
        return _error;
    }
    if (::rename(QFile::encodeName(_partPath).constData(), QFile::encodeName(_path).constData()) != 0) {
        _error = QStringLiteral("rename failed: ") + errnoText();
        discard();
        return _error;
    }
    _partPath.clear();
    return std::nullopt;
}

void PartFile::discard()
{
    close();
    if (!_partPath.isEmpty())
        ::unlink(QFile::encodeName(std::exchange(_partPath, QString())).constData());
}

void PartFile::close()
{
    if (_fd >= 0)
        ::close(std::exchange(_fd, -1));
}

std::optional<QString> replaceFileAtomically(const QString& path, QByteArrayView bytes)
{
    return replaceFileAtomically(path, QList<QByteArrayView>{bytes});
}

std::optional<QString> replaceFileAtomically(const QString& path, const QList<QByteArrayView>& pieces)
{
    PartFile part(path);
    for (const QByteArrayView piece : pieces)
        if (!part.write(piece))
            return part.error();
    return part.commit();
}

std::optional<QByteArray> readWholeFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

}  // namespace korvid
