#include "app/caches/atomic_file.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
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
    // Only names the temporary file; two writers of one path never run at once.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

std::optional<QString> replaceFileAtomically(const QString& path, QByteArrayView bytes)
{
    QByteArray tmpPath;
    int fd = -1;
    for (qint64 micros = wallMicros(); fd < 0; ++micros) {
        tmpPath = QFile::encodeName(path + QStringLiteral(".tmp_") + QString::number(micros));
        fd = ::open(tmpPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return QStringLiteral("cannot create %1: %2").arg(QString::fromLocal8Bit(tmpPath), errnoText());
    }
    auto failWith = [&](const QString& what) {
        const QString text = what + QStringLiteral(": ") + errnoText();
        ::close(fd);
        ::unlink(tmpPath.constData());
        return text;
    };
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return failWith(QStringLiteral("write failed"));
        }
        data += written;
        left -= written;
    }
    if (::fsync(fd) != 0)
        return failWith(QStringLiteral("flush failed"));
    if (::close(fd) != 0) {
        const QString text = QStringLiteral("close failed: ") + errnoText();
        ::unlink(tmpPath.constData());
        return text;
    }
    if (::rename(tmpPath.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString text = QStringLiteral("rename failed: ") + errnoText();
        ::unlink(tmpPath.constData());
        return text;
    }
    return std::nullopt;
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
