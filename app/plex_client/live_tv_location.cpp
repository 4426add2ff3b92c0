/*
 * Classifies a server by the host of its preferred connection alone: numeric or named, private or
 * public, relay or not. Nothing is resolved or contacted.
 */
#include "app/plex_client/live_tv_location.h"

#include <QRegularExpression>
#include <QStringList>

namespace korvid::plex {

namespace {

std::optional<QString> preferredHost(const PlexServer& server)
{
    const std::optional<QUrl> uri = server.bestUri();
    if (!uri)
        return std::nullopt;
    return uri->host().toLower();
}

bool onRelay(const QString& host, const QString& relaySuffix)
{
    // Every string contains the empty string, so without the first test an unset suffix would make
    // each host a relay.
    return !relaySuffix.isEmpty() && host.contains(relaySuffix.toLower());
}

}  // namespace

bool isDottedQuad(const QString& host)
{
    static const QRegularExpression kQuad(QStringLiteral(R"(^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}$)"));
    return kQuad.match(host).hasMatch();
}

bool isPrivateDottedQuad(const QString& host)
{
    const QStringList parts = host.split(u'.');
    if (parts.size() != 4)
        return false;
    int octets[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        octets[i] = parts[i].toInt(&ok);
        if (!ok || octets[i] < 0)
            return false;
    }
    return octets[0] == 10 || (octets[0] == 192 && octets[1] == 168) ||
           (octets[0] == 172 && octets[1] >= 16 && octets[1] <= 31);
}

bool preferShortPaths(const PlexServer& server, const QString& relaySuffix)
{
    const std::optional<QString> host = preferredHost(server);
    return host && (onRelay(*host, relaySuffix) || isDottedQuad(*host));
}

QString computeLocation(const PlexServer& server, const QString& relaySuffix)
{
    const QString lan = QStringLiteral("lan");
    const QString wan = QStringLiteral("wan");
    const std::optional<QString> host = preferredHost(server);
    if (!host)
        return wan;
    if (isDottedQuad(*host))
        return isPrivateDottedQuad(*host) ? lan : wan;
    return onRelay(*host, relaySuffix) ? wan : lan;
}

}  // namespace korvid::plex
