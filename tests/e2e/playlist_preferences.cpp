/*
 * Builds the two inputs of a playlist test: the M3U text and the preferences JSON that names a
 * source and the channels watched from it. The preferences are assembled from the inside out, with
 * inner objects and arrays turned into strings before the outer object takes them in. The source
 * name "Playlist" ties the parts together, as registry key, as "n" and as each history entry's
 * "p", so it must change in all three.
 */
#include "tests/e2e/playlist_preferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace korvid::test {

namespace {

// Preferences keep these values as JSON text inside the JSON object.
QString compact(const QJsonObject& value)
{
    return QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact));
}

QString compact(const QJsonArray& value)
{
    return QString::fromUtf8(QJsonDocument(value).toJson(QJsonDocument::Compact));
}

}  // namespace

std::string livePlaylist(const std::vector<PlaylistChannel>& channels)
{
    std::string text = "#EXTM3U\n";
    int n = 0;
    for (const PlaylistChannel& channel : channels) {
        // Counted up before use, so ids run pl1.tv, pl2.tv and stay distinct even when two
        // channels share a name.
        const std::string id = std::to_string(++n);
        text += "#EXTINF:-1 tvg-id=\"pl" + id + ".tv\" group-title=\"News\"," + channel.name.toStdString() + "\n" +
                channel.url + "\n";
    }
    return text;
}

QByteArray playlistPreferences(const QString& playlistUrl, const QStringList& history)
{
    const QJsonObject playlist{{QStringLiteral("n"), QStringLiteral("Playlist")},
                               {QStringLiteral("3"), playlistUrl},
                               {QStringLiteral("epg"), false}};
    // The playlist is text within text: a reader parses the preferences, then providerDetails,
    // then providerDetail.
    const QJsonObject registry{
        {QStringLiteral("Playlist"), QJsonObject{{QStringLiteral("providerDetail"), compact(playlist)}}}};
    QJsonArray entries;
    for (int i = 0; i < history.size(); ++i) {
        const QJsonObject channel{{QStringLiteral("name"), history[i]},
                                  {QStringLiteral("stream_id"), 101 + i},
                                  {QStringLiteral("category_id"), QStringLiteral("News")},
                                  {QStringLiteral("stream_icon"), QString()},
                                  {QStringLiteral("epg_channel_id"), QString()},
                                  {QStringLiteral("tv_archive"), 0},
                                  {QStringLiteral("tv_archive_duration"), 0},
                                  {QStringLiteral("link"), QString()}};
        // Id and time both grow with the index, which keeps the history oldest first: history[0]
        // gets 101 and a time ending in 001, history[2] gets 103 and 003.
        entries.append(QJsonObject{{QStringLiteral("p"), QStringLiteral("Playlist")},
                                   {QStringLiteral("c"), QStringLiteral("News")},
                                   {QStringLiteral("t"), 1'700'000'000'001LL + i},
                                   {QStringLiteral("x"), channel}});
    }
    const QJsonObject all{{QStringLiteral("providerDetails"), compact(registry)},
                          {QStringLiteral("channel_history_full"), compact(entries)}};
    return QJsonDocument(all).toJson();
}

}  // namespace korvid::test
