#pragma once

#include "app/foundation/records/json.h"

#include <QHashFunctions>
#include <QString>

namespace korvid {

struct ProviderData;

// A live channel. Equal when name and stream id are equal.
struct XChannel {
    QString name{};
    qint64 streamId = 0;
    QString streamIcon{};
    QString epgChannelId{};
    QString categoryId{};
    qint64 tvArchive = 0;          // 1 when catch-up is available (readers test for exactly 1)
    qint64 tvArchiveDuration = 0;  // catch-up depth in days
    QString link{};                // direct address (M3U, HDHomeRun); empty for Xtream

    // Throws TypeError on a value of the wrong kind. Lenient on the loose forms of the Xtream API: "stream_id" and
    // the archive fields follow the integer rule (a number sent as text is parsed), missing texts read as "".
    static XChannel fromJson(const Json& json);
    Json toJson() const;  // the fields of kChannelFields (xtream_fields.h) in table order

    // The channel's icon unless empty or a "blank" placeholder, else its guide channel's icon, else its own.
    QString getBestIcon(const ProviderData& catalogue) const;

    // Whether the source keeps past programmes of the channel to play again (catch-up, timeshift).
    bool hasArchive() const { return tvArchive == 1 && tvArchiveDuration > 0; }

    bool operator==(const XChannel& other) const { return streamId == other.streamId && name == other.name; }
};

inline size_t qHash(const XChannel& channel, size_t seed = 0)
{
    return qHashMulti(seed, channel.name, channel.streamId);
}

}  // namespace korvid

template <>
struct std::hash<korvid::XChannel> {
    size_t operator()(const korvid::XChannel& channel) const { return korvid::qHash(channel); }
};
