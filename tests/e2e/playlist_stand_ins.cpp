/*
 * Runs a media origin and a playlist host for a test; constructing the struct starts both and
 * keeps the addresses their start calls return.
 */
#include "tests/e2e/playlist_stand_ins.h"

#include <QDir>

namespace korvid::test {

std::string mediaDirBelow(const QString& home)
{
    const QString dir = home + QStringLiteral("/media");
    // Makes home too when it is missing.
    QDir().mkpath(dir);
    return dir.toStdString();
}

// Members initialise in declaration order, so each server must stay declared before the address
// that its start returns.
PlaylistStandIns::PlaylistStandIns(const QString& home)
    : origin(mediaDirBelow(home)), originUrl(origin.start()), hostBase(host.start())
{
}

std::string livePlaylist(const std::vector<PlaylistChannel>& channels)
{
    std::string text = "#EXTM3U\n";
    int n = 0;
    for (const PlaylistChannel& channel : channels) {
        const std::string id = std::to_string(++n);
        text += "#EXTINF:-1 tvg-id=\"pl" + id + ".tv\" group-title=\"News\"," + channel.name.toStdString() + "\n" +
                channel.url + "\n";
    }
    return text;
}

QString PlaylistStandIns::hostUrl(const std::string& path) const
{
    return QString::fromStdString(hostBase + path);
}

}  // namespace korvid::test
