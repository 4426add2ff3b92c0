#pragma once

#include "app/foundation/records/x_channel.h"
#include "app/foundation/records/x_stream.h"

#include <QByteArray>

#include <functional>

namespace korvid {

class Logger;

struct BulkReadResult {
    qsizetype kept = 0;     // records handed to the sink
    qsizetype skipped = 0;  // objects that could not be read (each logged)

    bool operator==(const BulkReadResult&) const = default;
};

// Readers of the largest catalogue replies, straight from the reply text into records (simdjson on-demand, no
// intermediate tree). `reply` is a JSON array (get_live_streams / get_vod_streams); each object element is read
// with XChannel's rules (live) or XStream::fromJsonOptimized's rules (movies) and handed to `sink`; elements that
// are not objects are skipped silently, objects that fail their reader are skipped and logged.
// Throws FormatError when the text is not a JSON array, is cut off or nests deeper than glaze::kMaxJsonDepth.
// Any thread; keeps no state.
BulkReadResult readLiveStreams(QByteArray reply, const std::function<void(XChannel&&)>& sink,
                               const Logger* logger = nullptr);
BulkReadResult readVodStreams(QByteArray reply, const std::function<void(XStream&&)>& sink,
                              const Logger* logger = nullptr);

}  // namespace korvid
