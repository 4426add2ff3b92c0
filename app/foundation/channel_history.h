#pragma once

#include "app/foundation/records/history_records.h"

#include <QString>

namespace korvid {

class Globals;

inline const QString kChannelHistoryKey = QStringLiteral("channel_history_full");

// Adds a visit to the window's channel history and to the stored one, which may hold other windows' visits made
// since this window started: an earlier visit of the same channel of the same source moves to the end, and only the
// last `limit`
// visits stay. Stored entries that cannot be read are dropped, as every reader of the list would refuse them.
void recordChannelVisit(Globals& globals, const XChannelHistory& visit, int limit);
// Empties the window's channel history and the stored one ("[]"), other windows' visits included.
void clearChannelHistory(Globals& globals);

}  // namespace korvid
