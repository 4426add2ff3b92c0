#pragma once

#include "app/foundation/records/json.h"

#include <QString>

#include <QCoroTask>

namespace korvid::util {

// Texts at least this long (in UTF-16 units) are decoded on the thread pool, not on the calling thread.
inline constexpr qsizetype kAsyncJsonThreshold = 102'400;

inline bool decodesOffThread(const QString& text)
{
    return text.size() >= kAsyncJsonThreshold;
}

// Decodes a JSON text; large texts off the calling thread. Throws FormatError on invalid JSON.
// The text is copied before the first suspension, so a temporary argument is safe.
QCoro::Task<Json> asyncJsonDecode(const QString& text);
// asyncJsonDecode, then the value must be an object: else FormatError "Expected JSON object, got <kind>".
QCoro::Task<Json> asyncJsonDecodeMap(const QString& text);

// The synchronous decode both use; throws FormatError.
Json decodeJson(const QString& text);

}  // namespace korvid::util
