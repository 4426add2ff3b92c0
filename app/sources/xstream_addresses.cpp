/*
 * Builds the addresses used for a provider: API requests, the XMLTV guide and playable streams.
 * The pieces share one normalised base and encode user name, password and ids as URI components,
 * so a character such as & or / in them cannot change the address's structure. Stream addresses
 * also pass a check of what may be played, and come back either as an address or as a message.
 */
#include "app/sources/xstream_utils.h"

#include "app/foundation/provider_details.h"
#include "app/sources/playable_address.h"
#include "app/sources/uri_component.h"

#include <QUrl>

namespace korvid {

namespace {

StreamUrl checkedStreamUrl(const QString& address)
{
    // Fills either the address or the message, so a caller can tell the cases apart by which one
    // is empty.
    if (isPlayableAddress(address)) {
        return {address, {}};
    }
    return {{},
            QStringLiteral("This address cannot be played: only http, https, rtsp, rtp, udp, rtmp and mms "
                           "addresses are allowed.")};
}

}  // namespace

QString XStreamUtils::_normalizeBaseUrl(const QString& url)
{
    QString base = url.trimmed();
    // A loop, because a typed address may end in several slashes; the paths appended elsewhere
    // bring their own.
    while (base.endsWith(u'/')) {
        base.chop(1);
    }
    return base;
}

QString XStreamUtils::getBaseURL(const ProviderDetails& source, const QString& action)
{
    QString address = _normalizeBaseUrl(source.url) + QStringLiteral("/player_api.php?username=") +
                      encodeUriComponent(source.username) + QStringLiteral("&password=") +
                      encodeUriComponent(source.password);
    // Without an action the address asks for the account information, as getProviderBasics() does.
    if (!action.isEmpty()) {
        address += QStringLiteral("&action=") + encodeUriComponent(action);
    }
    return address;
}

QString XStreamUtils::getVodInfoURL(const ProviderDetails& source, const QString& vodId)
{
    return getBaseURL(source, QStringLiteral("get_vod_info")) + QStringLiteral("&vod_id=") + encodeUriComponent(vodId);
}

QString XStreamUtils::getSeriesInfoURL(const ProviderDetails& source, const QString& seriesId)
{
    return getBaseURL(source, QStringLiteral("get_series_info")) + QStringLiteral("&series_id=") +
           encodeUriComponent(seriesId);
}

QStringList XStreamUtils::getListURLs(const ProviderDetails& source)
{
    // Seven addresses: the account request and six lists. The action names must stay equal to
    // those in the download methods, or the addresses here no longer match the ones fetched.
    QStringList addresses{getBaseURL(source, {})};
    for (const char* action : {"get_live_categories", "get_live_streams", "get_vod_categories", "get_vod_streams",
                               "get_series_categories", "get_series"})
        addresses << getBaseURL(source, QString::fromLatin1(action));
    return addresses;
}

QString XStreamUtils::getXMLTVURL(const ProviderDetails& source)
{
    return _normalizeBaseUrl(source.url) + QStringLiteral("/xmltv.php?username=") +
           encodeUriComponent(source.username) + QStringLiteral("&password=") + encodeUriComponent(source.password);
}

QString XStreamUtils::getStreamURLBase(const ProviderDetails& source, const QString& kind)
{
    return _normalizeBaseUrl(source.url) + u'/' + kind + u'/' + encodeUriComponent(source.username) + u'/' +
           encodeUriComponent(source.password);
}

StreamUrl XStreamUtils::buildStreamUrl(const ProviderDetails& source, const XStream& item)
{
    // A link given by the item wins over a built address, but it passes the same check.
    if (!item.link.isEmpty()) {
        return checkedStreamUrl(item.link);
    }
    // Any type other than "series", in whatever case, is treated as a movie, an empty one
    // included.
    const QString kind = item.streamType.toLower() == u"series" ? QStringLiteral("series") : QStringLiteral("movie");
    QString address = getStreamURLBase(source, kind);
    // An empty password leaves the base ending in "/": that segment disappears with it.
    if (address.endsWith(u'/')) {
        // With user "ann" and no password, "/movie/ann/" becomes "/movie/ann", and stream 42 then
        // gives "/movie/ann/42" without a double slash.
        address.chop(1);
    }
    address += u'/' + encodeUriComponent(item.streamId);
    // Extension "mkv" makes that "42.mkv"; without one no dot is added.
    if (!item.containerExtension.isEmpty()) {
        address += u'.' + encodeUriComponent(item.containerExtension);
    }
    // Still needed for a built address, since its scheme comes from the provider's settings.
    return checkedStreamUrl(address);
}

}  // namespace korvid
