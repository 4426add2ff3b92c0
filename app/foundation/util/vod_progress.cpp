/*
 * Keeps resume positions in the preferences, one integer per key. Saving, reading and clearing all
 * build the key through the same function, so they meet only when given the same type, title and
 * suffix, and each logs the key it used.
 */
#include "app/foundation/util/vod_progress.h"

#include "app/foundation/globals.h"
#include "glaze/preferences.h"

#include <QRegularExpression>

namespace korvid::util {

QString getVodProgressKey(const QString& type, const QString& title, const std::optional<QString>& suffix)
{
    // The stored pattern is the four characters \\s+ : one backslash, then one or more letters s.
    static const QRegularExpression kPattern(QStringLiteral("\\\\s+"));
    // Only the title is rewritten and lower-cased: type "movie" and title "The Kid" give
    // "vod_progress_movie_the kid".
    QString key =
        QStringLiteral("vod_progress_") + type + u'_' + QString(title).replace(kPattern, QStringLiteral("_")).toLower();
    // A suffix that is present but empty still adds a trailing "_".
    if (suffix)
        key += u'_' + *suffix;
    return key;
}

void saveVodProgress(Globals& globals, const QString& type, const QString& title, const std::optional<QString>& suffix,
                     qint64 positionMs)
{
    const QString key = getVodProgressKey(type, title, suffix);
    globals.prefs().setInt(key, positionMs);
    globals.logger().logI(QStringLiteral("SAVE_VOD_PROGRESS: Saved progress for ") + key +
                          QStringLiteral(": %1 ms").arg(positionMs));
}

qint64 getVodProgress(Globals& globals, const QString& type, const QString& title, const std::optional<QString>& suffix)
{
    const QString key = getVodProgressKey(type, title, suffix);
    // A result of 0 can mean no stored position or a stored 0.
    const qint64 value = globals.prefs().getInt(key, 0);
    globals.logger().logI(QStringLiteral("GET_VOD_PROGRESS: Got progress for ") + key +
                          QStringLiteral(": %1 ms").arg(value));
    return value;
}

void clearVodProgress(Globals& globals, const QString& type, const QString& title, const std::optional<QString>& suffix)
{
    const QString key = getVodProgressKey(type, title, suffix);
    globals.prefs().remove(key);
    globals.logger().logI(QStringLiteral("CLEAR_VOD_PROGRESS: Cleared progress for ") + key);
}

}  // namespace korvid::util
