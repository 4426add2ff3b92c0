#pragma once

#include "tests/peers/plex_peers.h"

#include <QColor>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace korvid::test {

// The Plex stand-ins of the tests that link or use a Plex server: the account service, which lists the media
// server "Office" (id "server-1", one local address) and no home users, and that media server; both started.
struct PlexStandIns {
    // `serverToken`: the media server's own access token in the account's list; none when empty.
    explicit PlexStandIns(const std::string& serverToken = {});

    // korvid's environment `env` pointed at the account service.
    void pointAtAccountService(QProcessEnvironment& env) const;

    // The colour of every channel's picture, which no other part of the screens shows.
    static constexpr QRgb kChannelThumbColour = 0xD04890;

    // Live TV on the media server: one DVR of three channels of the guide "tv.epg.e2e:1" with their programmes and
    // pictures, whose tuned session is there at the first poll and whose transcoder serves `channelPlaylist` (an HLS
    // playlist of a media origin).
    void serveLiveTv(const std::string& channelPlaylist);

    // The settings of a user signed in with `accountToken` who linked "Office" as "Office · Plex" with its
    // collections `sections` (key, "Title|type"; the Live TV's key is "__plex_live_tv__"), as korvid stores them.
    [[nodiscard]] QJsonObject linkedSettings(const QString& accountToken,
                                             const std::vector<std::pair<QString, QString>>& sections) const;

    peers::PlexAccountService account;
    peers::PlexMediaServer media{"server-1"};

private:
    std::string _serverToken;
};

}  // namespace korvid::test
