#pragma once

#include <QCryptographicHash>
#include <QString>

namespace korvid {

// The chunk-cache key of a source's processed guide (read at start-up, cleared with the guide).
inline QString getEpgCacheKey(const QString& providerName)
{
    return QStringLiteral("processed-epg-fixed-") + providerName;
}

// The processed guide's record of the guide address it was made from, kept in its metadata's additionalInfo under
// kGuideSourceField: a digest, since the address may carry an account's password. A source re-added under a name
// with another address, or given another address, thus never takes the old guide for its own.
inline constexpr const char* kGuideSourceField = "guideSource";
inline QString guideSourceTag(const QString& address)
{
    return QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Where a new processed guide is written while a finished one still stands under getEpgCacheKey.
inline QString getEpgStagingKey(const QString& providerName)
{
    return getEpgCacheKey(providerName) + QStringLiteral("_incoming");
}

}  // namespace korvid
