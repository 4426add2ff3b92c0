#pragma once

#include <QString>

namespace korvid {

// The chunk-cache key of a source's processed guide (read at start-up, cleared with the guide).
inline QString getEpgCacheKey(const QString& providerName)
{
    return QStringLiteral("processed-epg-fixed-") + providerName;
}

}  // namespace korvid
