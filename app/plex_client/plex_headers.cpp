/*
 * Assembles the headers of one request in layers, each later layer replacing values of the same
 * name: fixed identification, extra headers, the stored token, then the overrides.
 */
#include "app/plex_client/plex_headers.h"

namespace korvid::plex {

PlexHeaders PlexHeadersBuilder::build(const PlexHeaders& overrides) const
{
    PlexHeaders headers;
    headers.insertOrAssign(QStringLiteral("X-Plex-Product"), product);
    headers.insertOrAssign(QStringLiteral("X-Plex-Version"), version);
    headers.insertOrAssign(QStringLiteral("X-Plex-Device"), device);
    headers.insertOrAssign(QStringLiteral("X-Plex-Platform"), platform);
    headers.insertOrAssign(QStringLiteral("X-Plex-Client-Identifier"), clientIdentifier);
    headers.insertOrAssign(QStringLiteral("X-Plex-Language"), QStringLiteral("en"));
    headers.insertOrAssign(QStringLiteral("Accept"), QStringLiteral("application/json"));
    for (const auto& [name, value] : extraHeaders)
        headers.insertOrAssign(name, value);
    // The reader may be unset; calling an empty std::function would throw.
    if (readToken) {
        if (const std::optional<QString> token = readToken(); token && !token->isEmpty())
            headers.insertOrAssign(kTokenHeader, *token);
    }
    for (const auto& [name, value] : overrides)
        headers.insertOrAssign(name, value);
    // Checked after the overrides, so a request can go out without the stored token by passing
    // that header with an empty value.
    if (const QString* token = headers.find(kTokenHeader); token && token->isEmpty())
        headers.remove(kTokenHeader);
    return headers;
}

}  // namespace korvid::plex
