#include "tests/e2e/source_preferences.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace korvid::test {

QString compactJson(const QJsonValue& value)
{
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

QString providerDetails(const QList<QJsonObject>& sources)
{
    QJsonObject registry;
    for (const QJsonObject& source : sources)
        registry.insert(source.value(QStringLiteral("n")).toString(),
                        QJsonObject{{QStringLiteral("providerDetail"), compactJson(source)}});
    return compactJson(registry);
}

QByteArray preferencesWith(const QList<QJsonObject>& sources, QJsonObject settings)
{
    settings.insert(QStringLiteral("providerDetails"), providerDetails(sources));
    return QJsonDocument(settings).toJson();
}

}  // namespace korvid::test
