/*
 * Accepts an address by its URL scheme alone, lowercased and compared with a fixed list; host and
 * path are not looked at.
 */
#include "app/sources/playable_address.h"

#include <QUrl>

#include <array>
#include <string_view>

namespace korvid {

namespace {

constexpr std::array<std::u16string_view, 7> kPlayableSchemes = {u"http", u"https", u"rtsp", u"rtp",
                                                                 u"udp",  u"rtmp",  u"mms"};

}  // namespace

bool isPlayableAddress(const QString& address)
{
    // Text without a scheme gives an empty string here, which matches no entry.
    const QString scheme = QUrl(address).scheme().toLower();
    for (const std::u16string_view allowed : kPlayableSchemes) {
        if (QStringView(allowed) == scheme)
            return true;
    }
    return false;
}

}  // namespace korvid
