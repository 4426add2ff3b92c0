/*
 * Shared groundwork for the media kinds: fetching the first origin from the provider, naming and
 * creating cache folders, and handling temporary download files and disk room. A temporary name
 * carries its writer's process id, which the clean-up later reads back to tell a running download
 * from one whose process has died.
 */
#include "app/vod_proxy/proxy_media.h"

#include "glaze/folder_budget.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <signal.h>

namespace korvid::vod_proxy {

// The provider is called once here, through the member it was moved into, so _provider must stay
// declared before _origin. A negative resume position becomes 0.
ProxyMedia::ProxyMedia(const ProxyConfig& config, MediaNetwork net, OriginProvider provider, qint64 resumePositionMs,
                       ProxyLog log, QObject* parent)
    : QObject(parent),
      _config(config),
      _net(std::move(net)),
      _provider(std::move(provider)),
      _origin(_provider()),
      _resumePositionMs(std::max<qint64>(resumePositionMs, 0)),
      _log(std::move(log))
{
}

QString mediaFolderName(const QString& prefix, const QString& originUrl)
{
    const QByteArray digest = QCryptographicHash::hash(originUrl.toUtf8(), QCryptographicHash::Sha256).toHex();
    return prefix + u'_' + QString::fromLatin1(digest.left(16));
}

bool makePrivateDir(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool liesDirectlyIn(const QString& path, const QString& dir)
{
    // Compares text without resolving links: for the folder /c/a, /c/a/x matches and /c/a/b/x does
    // not.
    return QDir::cleanPath(QFileInfo(path).absolutePath()) == QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
}

QString uniqueTemporaryPath(const QString& finalPath)
{
    return finalPath + u'.' + QString::number(QCoreApplication::applicationPid()) + u'-' +
           QString::number(QRandomGenerator::global()->generate64(), 36) + QStringLiteral(".tmp");
}

bool isOrphanedDownload(const QString& fileName)
{
    if (!fileName.endsWith(u".tmp"))
        return false;
    // For v.mp4.4711-k3f.tmp the tag is 4711-k3f and the pid 4711.
    const QString tag = fileName.chopped(4).section(u'.', -1);
    bool ok = false;
    const qint64 pid = tag.section(u'-', 0, 0).toLongLong(&ok);
    // kill takes 0 and negative ids as process groups, and the cast would cut a larger value, so
    // neither may reach it.
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return true;  // not a name this proxy writes: nothing will finish it
    if (pid == QCoreApplication::applicationPid())
        return false;
    // Signal 0 tests for existence without sending anything. An error such as EPERM means that the
    // process exists, so its file stays.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

void removeOrphanedDownloads(const QString& dir)
{
    const QStringList names = QDir(dir).entryList({QStringLiteral("*.tmp")}, QDir::Files);
    for (const QString& name : names) {
        if (isOrphanedDownload(name))
            QFile::remove(dir + u'/' + name);
    }
}

std::shared_ptr<void> reserveCacheRoom(glaze::FolderBudget& budget, qint64 bytes, const ProxyLog& log)
{
    glaze::FolderBudget::Trim trim = budget.makeRoom(bytes);
    // A lack of room is logged, not refused: the caller still gets a reservation.
    if (!trim.fits)
        log(
            QStringLiteral("[LRU] Cache is still over budget after trimming non-critical files. Protected files "
                           "were not deleted."));
    if (trim.deletedFiles > 0)
        log(QStringLiteral("[LRU] trimmed to %1 bytes").arg(trim.usedBytes));
    // shared_ptr<void> hides the type but still runs the reservation's destructor when the last
    // copy goes.
    return std::make_shared<glaze::FolderBudget::Reservation>(std::move(trim.reservation));
}

}  // namespace korvid::vod_proxy
