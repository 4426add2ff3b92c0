#pragma once

#include "tests/peers/media_origin.h"
#include "tests/peers/playlist_host.h"

#include <QString>

#include <string>
#include <vector>

namespace korvid::test {

// One live channel of a generated playlist: its name and the address it plays.
struct PlaylistChannel {
    QString name;
    std::string url;
};

// The folder `home`/media, made, where a media origin generates its media.
[[nodiscard]] std::string mediaDirBelow(const QString& home);

// An M3U playlist of live channels, all in the group "News", in the given order.
[[nodiscard]] std::string livePlaylist(const std::vector<PlaylistChannel>& channels);

// The local servers of the tests that play a playlist's channels: the media origin, whose media is generated
// below `home`/media, and the playlist host, both started; the test sets the host's documents.
struct PlaylistStandIns {
    explicit PlaylistStandIns(const QString& home);

    // The host's address of `path`, as the preferences keep it.
    [[nodiscard]] QString hostUrl(const std::string& path) const;

    peers::MediaOrigin origin;
    const std::string originUrl;
    peers::PlaylistHost host;
    const std::string hostBase;
};

}  // namespace korvid::test
