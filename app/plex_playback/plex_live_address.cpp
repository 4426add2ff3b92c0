/*
 * Turns a live stream's address into its HLS form by changing the path and the protocol pair, so
 * the host, the port and a token in the query carry over.
 */
#include "app/plex_playback/plex_live_address.h"

#include <QUrlQuery>

namespace korvid::plex {

QUrl hlsFallbackAddress(const QUrl& streamUri)
{
    QUrl fallback = streamUri;
    fallback.setPath(QStringLiteral("/video/:/transcode/universal/start.m3u8"));
    QUrlQuery query(fallback);
    const QString protocol = QStringLiteral("protocol");
    if (query.hasQueryItem(protocol)) {
        // Replaced where it stands, so the order of the pairs stays.
        QList<std::pair<QString, QString>> pairs = query.queryItems(QUrl::FullyEncoded);
        // The pairs are handled fully encoded, so an escaped "&" inside a value is not taken for a
        // separator.
        for (auto& [name, value] : pairs) {
            if (name == protocol)
                value = QStringLiteral("hls");
        }
        query.setQueryItems(pairs);
    } else {
        query.addQueryItem(protocol, QStringLiteral("hls"));
    }
    fallback.setQuery(query);
    return fallback;
}

}  // namespace korvid::plex
