/*
 * Parses an address strictly and returns it only when its scheme is on a fixed list and it has the
 * host that scheme needs.
 */
#include "host/player/player_address.h"

#include <array>

namespace korvid::host {

std::optional<QUrl> playableAddress(const QString& text)
{
    static constexpr std::array<const char16_t*, 7> allowedSchemes{u"http", u"https", u"rtsp", u"rtp",
                                                                   u"udp",  u"rtmp",  u"mms"};
    // Strict mode rejects malformed text instead of repairing it, so what is checked is what was
    // sent.
    const QUrl url(text, QUrl::StrictMode);
    // Text without a scheme, such as "cam/live", parses as a relative URL and is refused here.
    if (text.trimmed().isEmpty() || !url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    bool allowed = false;
    for (const char16_t* candidate : allowedSchemes)
        allowed = allowed || scheme == QString::fromUtf16(candidate);
    // Multicast rtp/udp addresses may leave the host empty ("udp://@:1234"); the others need one.
    if (!allowed || (url.host().isEmpty() && scheme != u"udp" && scheme != u"rtp"))
        return std::nullopt;
    return url;
}

}  // namespace korvid::host
