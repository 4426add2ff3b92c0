/*
 * Builds the preferences a test hands to korvid and reads back what is stored there. Records sit
 * as JSON texts inside JSON, so a source is encoded twice: its record becomes a text in a registry
 * entry, and the registry becomes a text in the file. The stored readers peel these layers off in
 * reverse, and a layer that is absent or does not parse comes out empty.
 */
#include "tests/e2e/source_preferences.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace korvid::test {

QString compactJson(const QJsonValue& value)
{
    // Anything but an array goes through toObject(), so a bare string or number would come out as
    // {}.
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

QJsonObject playlistSource(const QString& name, const QString& url)
{
    return {{QStringLiteral("n"), name}, {QStringLiteral("3"), url}, {QStringLiteral("epg"), false}};
}

QJsonObject xtreamSource(const QString& name, const QString& url, bool vod)
{
    return {{QStringLiteral("n"), name},
            {QStringLiteral("url"), url},
            {QStringLiteral("u"), QStringLiteral("user")},
            {QStringLiteral("p"), QStringLiteral("pass")},
            {QStringLiteral("v"), vod},
            {QStringLiteral("epg"), false}};
}

QString channelHistory(const QString& source, const QStringList& names)
{
    QJsonArray entries;
    // The position sets both id and time: the third name gets stream_id 103 and t 1700000000003,
    // so later names carry later times.
    for (int i = 0; i < names.size(); ++i) {
        const QJsonObject channel{{QStringLiteral("name"), names[i]},
                                  {QStringLiteral("stream_id"), 101 + i},
                                  {QStringLiteral("category_id"), QStringLiteral("News")},
                                  {QStringLiteral("stream_icon"), QString()},
                                  {QStringLiteral("epg_channel_id"), QString()},
                                  {QStringLiteral("tv_archive"), 0},
                                  {QStringLiteral("tv_archive_duration"), 0},
                                  {QStringLiteral("link"), QString()}};
        entries.append(QJsonObject{{QStringLiteral("p"), source},
                                   {QStringLiteral("c"), QStringLiteral("News")},
                                   {QStringLiteral("t"), 1'700'000'000'001LL + i},
                                   {QStringLiteral("x"), channel}});
    }
    return compactJson(entries);
}

QString providerDetails(const QList<QJsonObject>& sources)
{
    QJsonObject registry;
    // Names must differ: insert() replaces an entry with the same key, so of two sources sharing a
    // name only the last remains.
    for (const QJsonObject& source : sources)
        registry.insert(source.value(QStringLiteral("n")).toString(),
                        QJsonObject{{QStringLiteral("providerDetail"), compactJson(source)}});
    return compactJson(registry);
}

QByteArray preferencesWith(const QList<QJsonObject>& sources, QJsonObject settings)
{
    // Inserted last, so `sources` wins over a "providerDetails" already in `settings`.
    settings.insert(QStringLiteral("providerDetails"), providerDetails(sources));
    return QJsonDocument(settings).toJson();
}

QJsonValue storedValue(const QString& preferencesPath, const QString& key)
{
    QFile file(preferencesPath);
    // An unreadable file looks the same as an absent key; toString() turns either into an empty
    // text for the readers below.
    if (!file.open(QIODevice::ReadOnly))
        return QJsonValue(QJsonValue::Undefined);
    return QJsonDocument::fromJson(file.readAll()).object().value(key);
}

QJsonObject storedSource(const QString& preferencesPath, const QString& name)
{
    const QJsonObject registry =
        QJsonDocument::fromJson(storedValue(preferencesPath, QStringLiteral("providerDetails")).toString().toUtf8())
            .object();
    const QString detail = registry.value(name).toObject().value(QStringLiteral("providerDetail")).toString();
    return QJsonDocument::fromJson(detail.toUtf8()).object();
}

QJsonArray storedList(const QString& preferencesPath, const QString& key)
{
    // Only a list kept as a text is found; a real JSON array under `key` gives an empty result,
    // since toString() does not convert it.
    return QJsonDocument::fromJson(storedValue(preferencesPath, key).toString().toUtf8()).array();
}

}  // namespace korvid::test
