#pragma once

#include "app/foundation/records/history_records.h"

#include <QString>

namespace korvid {

class Globals;

inline const QString kStreamHistoryKey = QStringLiteral("stream_history_full");

// Adds a play of a movie or episode to the window's stream history and to the stored one, which may hold other
// windows' plays made since this window started: an earlier entry of the same stream of the same source moves to
// the end, and only the last `limit` entries stay. The stored list (tens of thousands of entries) is read and
// written again on the preferences store's writer thread, never on the GUI thread. Stored entries that cannot be
// read are dropped, as the list's reader would refuse them.
void recordStreamPlay(Globals& globals, const XStreamHistory& play, int limit);

}  // namespace korvid
