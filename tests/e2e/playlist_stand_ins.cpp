#include "tests/e2e/playlist_stand_ins.h"

#include <QDir>

namespace korvid::test {

namespace {

std::string mediaDirBelow(const QString& home)
{
    const QString dir = home + QStringLiteral("/media");
    QDir().mkpath(dir);
    return dir.toStdString();
}

}  // namespace

PlaylistStandIns::PlaylistStandIns(const QString& home)
    : origin(mediaDirBelow(home)), originUrl(origin.start()), hostBase(host.start())
{
}

QString PlaylistStandIns::hostUrl(const std::string& path) const
{
    return QString::fromStdString(hostBase + path);
}

}  // namespace korvid::test
