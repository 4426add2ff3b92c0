/*
 * Reads media servers and their connections from JSON, writes them back, and picks the connection
 * to prefer. A server reads its connections one by one and keeps those that parse, so each one
 * that was read has a usable absolute address. bestUri() is only the address of what
 * preferredConnection() chooses, so the ranking lives in one place.
 */
#include "app/plex_client/plex_server.h"

#include "app/plex_client/plex_json.h"

#include <algorithm>

namespace korvid::plex {

using namespace plex_json;

bool PlexConnection::isSecure() const
{
    // Either sign is enough: a connection listed as "http" whose address has the https scheme
    // counts as secure.
    return protocol == u"https" || uri.scheme() == u"https";
}

PlexConnection PlexConnection::fromJson(const Json& json)
{
    PlexConnection connection;
    connection.protocol = text(member(json, "protocol"), QStringLiteral("http"));
    connection.address = text(member(json, "address"));
    connection.port = text(member(json, "port"));
    connection.local = flag(member(json, "local"));
    connection.relay = flag(member(json, "relay"));
    // A given "uri" wins over the separate parts. Otherwise the address is put together from them,
    // and a missing port becomes the word null, which is no port number, so the check below
    // rejects it.
    const std::optional<QString> given = textOrAbsent(json, "uri");
    const QString uriText = given ? *given
                                  : QStringLiteral("%1://%2:%3")
                                        .arg(connection.protocol, text(member(json, "address"), QStringLiteral("null")),
                                             text(member(json, "port"), QStringLiteral("null")));
    connection.uri = QUrl(uriText, QUrl::StrictMode);
    // Strict parsing alone would accept a relative address such as "library/main", which has
    // neither scheme nor host.
    if (!connection.uri.isValid() || connection.uri.scheme().isEmpty() || connection.uri.host().isEmpty())
        throw FormatError(QStringLiteral("connection address \"%1\" does not parse").arg(uriText).toStdString());
    return connection;
}

Json PlexConnection::toJson() const
{
    return Json{{"protocol", utf8(protocol)},  {"address", utf8(address)}, {"port", utf8(port)},
                {"uri", utf8(uri.toString())}, {"local", local},           {"relay", relay}};
}

PlexServer PlexServer::fromJson(const Json& json, QStringList* skipped)
{
    PlexServer server;
    // Read before the connections because the notes in skipped begin with the server's name.
    server.name = text(firstMember(json, {"name", "device"}), server.name);
    server.clientIdentifier = text(firstMember(json, {"clientIdentifier", "machineIdentifier"}));
    server.provides = text(member(json, "provides"));
    for (const Json& element : childList(json, "connections")) {
        // The try is inside the loop so that one bad connection does not cost the others. Errors
        // from the members read after the loop leave the method.
        try {
            server.connections.push_back(PlexConnection::fromJson(element));
        } catch (const std::exception& error) {
            if (skipped)
                *skipped << QStringLiteral("%1: %2").arg(server.name, QString::fromStdString(error.what()));
        }
    }
    server.owned = flag(member(json, "owned"));
    server.accessToken = textOrAbsent(json, "accessToken");
    // "productVersion" counts only when there is no "version" at all; a "version" of the wrong
    // kind throws and does not fall back.
    server.version = member(json, "version") ? textOrAbsent(json, "version") : textOrAbsent(json, "productVersion");
    server.model = textOrAbsent(json, "model");
    server.lastSeenAt = date(member(json, "lastSeenAt"));
    return server;
}

Json PlexServer::toJson() const
{
    Json connectionList = Json::array();
    for (const PlexConnection& connection : connections)
        connectionList.push_back(connection.toJson());
    Json json{{"name", utf8(name)},
              {"clientIdentifier", utf8(clientIdentifier)},
              {"provides", utf8(provides)},
              {"connections", std::move(connectionList)},
              {"owned", owned}};
    if (accessToken)
        json["accessToken"] = utf8(*accessToken);
    if (version)
        json["version"] = utf8(*version);
    if (model)
        json["model"] = utf8(*model);
    // Converted to UTC before writing: 14:00 at two hours ahead is stored as 12:00:00.000Z.
    if (lastSeenAt)
        json["lastSeenAt"] = utf8(lastSeenAt->toUTC().toString(Qt::ISODateWithMs));
    return json;
}

PlexServer PlexServer::copyWith(std::vector<PlexConnection> pinned) const
{
    PlexServer copy = *this;
    copy.connections = std::move(pinned);
    return copy;
}

std::optional<PlexConnection> PlexServer::preferredConnection() const
{
    if (connections.empty())
        return std::nullopt;
    std::vector<PlexConnection> ordered = connections;
    // The first differing test decides, so a secure relay beats a plain local connection, and
    // among secure ones a direct remote beats a relay. A copy is sorted, leaving the server's own
    // order untouched.
    std::stable_sort(ordered.begin(), ordered.end(), [](const PlexConnection& a, const PlexConnection& b) {
        if (a.isSecure() != b.isSecure())
            return a.isSecure();
        if (a.relay != b.relay)
            return !a.relay;
        if (a.local != b.local)
            return a.local;
        // Equal connections must compare false both ways, as the sort requires; being stable, it
        // then keeps their listed order.
        return false;
    });
    return ordered.front();
}

std::optional<QUrl> PlexServer::bestUri() const
{
    const std::optional<PlexConnection> preferred = preferredConnection();
    return preferred ? std::optional<QUrl>(preferred->uri) : std::nullopt;
}

}  // namespace korvid::plex
