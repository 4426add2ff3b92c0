/*
 * Starts the account service and the media server, and describes that media server in two forms:
 * the reply the account service gives about it, and the settings korvid would hold after linking
 * it. The constructor prepares the first form, linkedSettings the second. Both repeat the name
 * "Office", the id "server-1", the token and the base URL, so a change to one has to be made in
 * the other as well.
 */
#include "tests/e2e/plex_stand_ins.h"

#include "tests/e2e/source_preferences.h"
#include "tests/support/flat_png.h"

#include <QJsonArray>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace korvid::test {

PlexStandIns::PlexStandIns(const std::string& serverToken) : _serverToken(serverToken)
{
    using Json = nlohmann::ordered_json;
    // Both servers are started before the media server's base URL is read into the list.
    account.start();
    media.start();
    Json server{{"name", "Office"},
                {"clientIdentifier", "server-1"},
                {"provides", "server"},
                {"owned", true},
                {"connections", Json::array({Json{{"uri", media.baseUrl()}, {"local", true}}})}};
    // An empty token leaves the key out rather than sending an empty string; linkedSettings does
    // the same.
    if (!serverToken.empty())
        server["accessToken"] = serverToken;
    account.setReply("/api/v2/home/users", R"({"users":[]})");
    account.setReply("/api/v2/resources", Json::array({server}).dump());
}

void PlexStandIns::pointAtAccountService(QProcessEnvironment& env) const
{
    // Changes only the given environment, so it has to be called before korvid is started with it.
    env.insert(QStringLiteral("KORVID_PLEX_ACCOUNT_SERVICE"), QString::fromStdString(account.baseUrl()));
}

void PlexStandIns::serveLiveTv(const std::string& channelPlaylist)
{
    media.serveLiveChannels("tv.epg.e2e:1", 3);
    media.liveTv().setChannelThumb(pngOf(QColor(kChannelThumbColour), {160, 90}));
    media.liveTv().setSessionAfterPolls(1);
    media.liveTv().setStartPlaylist(channelPlaylist);
}

QJsonObject PlexStandIns::linkedSettings(const QString& accountToken,
                                         const std::vector<std::pair<QString, QString>>& sections) const
{
    const QString baseUrl = QString::fromStdString(media.baseUrl());
    // The port is stored as text: 4000 becomes "4000". A URL without a port would give "-1".
    const QUrl address(baseUrl);
    // The server as the account service lists it, with the connection's parts korvid keeps.
    QJsonObject server{{QStringLiteral("name"), QStringLiteral("Office")},
                       {QStringLiteral("clientIdentifier"), QStringLiteral("server-1")},
                       {QStringLiteral("provides"), QStringLiteral("server")},
                       {QStringLiteral("owned"), true},
                       {QStringLiteral("connections"),
                        QJsonArray{QJsonObject{{QStringLiteral("protocol"), QStringLiteral("http")},
                                               {QStringLiteral("address"), address.host()},
                                               {QStringLiteral("port"), QString::number(address.port())},
                                               {QStringLiteral("uri"), baseUrl},
                                               {QStringLiteral("local"), true},
                                               {QStringLiteral("relay"), false}}}}};
    if (!_serverToken.empty())
        server.insert(QStringLiteral("accessToken"), QString::fromStdString(_serverToken));
    QJsonObject enabled;
    bool movies = false;
    bool shows = false;
    // The part of the value after the bar decides the flags: "Films|movie" with "Live TV|livetv"
    // gives movies true and shows false, as Live TV sets neither. A repeated key keeps its last
    // value, while the flags count every pair.
    for (const auto& [key, section] : sections) {
        enabled.insert(key, section);
        movies = movies || section.endsWith(QStringLiteral("|movie"));
        shows = shows || section.endsWith(QStringLiteral("|show"));
    }
    const QJsonObject linked{{QStringLiteral("serverId"), QStringLiteral("server-1")},
                             {QStringLiteral("displayName"), QStringLiteral("Office · Plex")},
                             {QStringLiteral("hasMovies"), movies},
                             {QStringLiteral("hasShows"), shows},
                             {QStringLiteral("enabledSections"), enabled},
                             {QStringLiteral("serverJson"), server}};
    return {{QStringLiteral("plex.auth.token"), accountToken},
            {QStringLiteral("plex.providers"), compactJson(QJsonArray{linked})}};
}

}  // namespace korvid::test
