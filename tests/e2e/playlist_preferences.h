#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace korvid::test {

// One live channel of a generated playlist: its name and the address it plays.
struct PlaylistChannel {
    QString name;
    std::string url;
};

// An M3U playlist of live channels, all in the group "News", in the given order.
[[nodiscard]] std::string livePlaylist(const std::vector<PlaylistChannel>& channels);

// korvid's preferences for a person with one playlist source, "Playlist" at playlistUrl (no guide), who watched the
// channels named in history before (oldest first; entries without addresses, from the group "News").
[[nodiscard]] QByteArray playlistPreferences(const QString& playlistUrl, const QStringList& history);

}  // namespace korvid::test
