/*
 * Supplies two sets of header overrides that replace identification headers of the same name when
 * a request is built. The live-TV set starts from the native one and changes a single header, so
 * an edit to the native table reaches both.
 */
#include "app/plex_client/plex_client_profile.h"

namespace korvid::plex {

PlexHeaders plexNativeClientOverrides()
{
    static constexpr std::pair<const char16_t*, const char16_t*> kProfile[] = {
        {u"X-Plex-Features", u"external-media,indirect-media,hub-style-list"},
        {u"X-Plex-Provider-Version", u"7.2"},
        {u"X-Plex-Text-Format", u"plain"},
        {u"X-Plex-Device-Screen-Resolution", u"1920x1080,3440x1440"},
        {u"X-Plex-Product", u"Plex for Mac"},
        {u"X-Plex-Version", u"1.41.0.2876-e960c9ca"},
        {u"X-Plex-Platform", u"osx"},
        {u"X-Plex-Platform-Version", u"13.6"},
        {u"X-Plex-Device", u"Mac"},
        {u"X-Plex-Device-Name", u"Korvid Mac"},
        {u"X-Plex-Model", u"standalone"},
        {u"X-Plex-Client-Profile-Name", u"Plex Desktop"},
        {u"X-Plex-Provides", u"client,player,pubsub-player"},
    };
    PlexHeaders headers;
    for (const auto& [name, value] : kProfile)
        headers.insertOrAssign(QString::fromUtf16(name), QString::fromUtf16(value));
    return headers;
}

PlexHeaders plexLiveTvClientOverrides()
{
    PlexHeaders headers = plexNativeClientOverrides();
    // Replaces the native value in its place: the other twelve headers keep their values, and the
    // sending order stays the same.
    headers.insertOrAssign(QStringLiteral("X-Plex-Client-Profile-Name"), QStringLiteral("tvOS"));
    return headers;
}

}  // namespace korvid::plex
