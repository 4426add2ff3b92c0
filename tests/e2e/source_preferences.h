#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace korvid::test {

// Sources as the preferences file keeps them, for tests that start korvid with sources already added.

// `value` as a compact JSON text: the preferences keep their lists and records as such texts.
[[nodiscard]] QString compactJson(const QJsonValue& value);
// An M3U playlist source at `url`, without a guide.
[[nodiscard]] QJsonObject playlistSource(const QString& name, const QString& url);
// An Xtream panel at `url` signed in as user/pass, without a guide; `vod` loads its movies and series.
[[nodiscard]] QJsonObject xtreamSource(const QString& name, const QString& url, bool vod);
// The "channel_history_full" value: the channels named, watched in this order from the group "News" of `source`
// (entries without addresses).
[[nodiscard]] QString channelHistory(const QString& source, const QStringList& names);
// The "providerDetails" value: each source's record under its name "n".
[[nodiscard]] QString providerDetails(const QList<QJsonObject>& sources);
// A preferences file with `sources` and the further `settings`.
[[nodiscard]] QByteArray preferencesWith(const QList<QJsonObject>& sources, QJsonObject settings = {});
// The value korvid keeps under `key` in the preferences file at `preferencesPath`; undefined when there is none.
[[nodiscard]] QJsonValue storedValue(const QString& preferencesPath, const QString& key);
// The source record korvid keeps under `name` in the preferences file at `preferencesPath`; empty when there is none.
[[nodiscard]] QJsonObject storedSource(const QString& preferencesPath, const QString& name);
// The list korvid keeps as a JSON text under `key` there; empty when there is none.
[[nodiscard]] QJsonArray storedList(const QString& preferencesPath, const QString& key);

}  // namespace korvid::test
