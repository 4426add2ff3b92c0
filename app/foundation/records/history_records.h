#pragma once

#include "app/foundation/records/json.h"
#include "app/foundation/records/x_channel.h"
#include "app/foundation/records/x_stream.h"

#include <QString>

namespace korvid {

// A favourite or recently watched channel, with where it was found.
struct XChannelHistory {
    QString providerName{};  // "p"
    QString categoryId{};    // "c"
    qint64 timeMs = 0;       // "t": when the entry was made, Unix milliseconds
    XChannel channel{};      // "x"

    static XChannelHistory fromJson(const Json& json);  // all keys required; throws TypeError
    Json toJson() const;                                // "p", "c", "t", "x"

    // Field by field (XChannel's own equality looks at name and stream id only).
    bool operator==(const XChannelHistory& other) const
    {
        return providerName == other.providerName && categoryId == other.categoryId && timeMs == other.timeMs &&
               channel.toJson() == other.channel.toJson();
    }
};

// A recently played movie or episode.
struct XStreamHistory {
    QString providerName{};  // "p"
    QString categoryId{};    // "c" (playback control writes "")
    qint64 timeMs = 0;       // "t"
    XStream stream{};        // "x"
    qint64 resumeMs = 0;     // "w": resume position given when playback started

    static XStreamHistory fromJson(const Json& json);  // all keys required; throws TypeError
    Json toJson() const;                               // "p", "c", "t", "x", "w"

    bool operator==(const XStreamHistory&) const = default;
};

// Where a channel sits in the catalogue: the answer of the channel search. No JSON form.
struct ChannelLocation {
    QString providerName{};
    QString categoryId{};
    qint64 index = 0;

    bool operator==(const ChannelLocation&) const = default;
};

}  // namespace korvid
