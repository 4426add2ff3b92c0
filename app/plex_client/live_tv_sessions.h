#pragma once

#include "app/foundation/records/json.h"

#include <QString>

#include <optional>

namespace korvid::plex {

// The identifiers one tune sends, by which its live session is told apart from other players' sessions.
struct TuneIds {
    QString sessionId;
    QString playbackSessionId;
    QString playbackId;
    QString clientIdentifier;
};

inline const QString kLiveSessionPathPart = QStringLiteral("/livetv/sessions/");

// What a reply listing sessions (a tune reply, a poll or the scan of background sessions) holds for this tune.
struct SessionSearch {
    std::optional<QString> path;  // the first live session key that belongs to this tune
    int videos = 0;
    int subscriptions = 0;
};

// Looks through the container's "Video" entries, then the metadata of the first grab operation of each
// "MediaSubscription", for a key under "/livetv/sessions/". An entry that names a session id, playback id or
// client other than this tune's belongs to another player and is passed over; one that names none is taken.
SessionSearch findTuneSession(const Json& container, const TuneIds& ids);

}  // namespace korvid::plex
