/*
 * Picks the audio or subtitle tracks out of a mixed list of track maps and builds the text shown
 * for one track. The two filters keep the input order and copy the matching maps; the two label
 * functions join the known parts with the separator and fall back to the track's id. Entries that
 * are not maps are skipped.
 */
#include "app/overlays/track_labels.h"

#include <QStringList>

namespace korvid::overlays {

namespace {

const QString kSeparator = QStringLiteral(" • ");

bool hasIntegerId(const glaze::Value& track)
{
    return track[QStringLiteral("id")].isInt();
}

int channelCount(const glaze::Value& track)
{
    // The first key with a non-null value wins, even when that value is 0; "channels" is read only
    // when "channelsNumber" is null. The result is 0 when neither gives a count.
    for (const char16_t* key : {u"channelsNumber", u"channels"}) {
        const glaze::Value& count = track[QString::fromUtf16(key)];
        if (!count.isNull())
            return static_cast<int>(count.toInt());
    }
    return 0;
}

}  // namespace

glaze::ValueList audioTracksOf(const glaze::ValueList& tracksInfo)
{
    glaze::ValueList tracks;
    for (const glaze::Value& track : tracksInfo) {
        if (!track.isMap() || !hasIntegerId(track))
            continue;
        const QString type = track[QStringLiteral("type")].toText().toLower();
        // Without a type, the presence of the "channelsNumber" key alone marks a track as audio;
        // its value is not looked at.
        if (type == u"audio" || (type.isEmpty() && track.map().contains(QStringLiteral("channelsNumber"))))
            tracks.push_back(track);
    }
    return tracks;
}

glaze::ValueList subtitleTracksOf(const glaze::ValueList& tracksInfo)
{
    glaze::ValueList tracks;
    for (const glaze::Value& track : tracksInfo) {
        // Unlike the audio filter, this one drops negative ids, so an entry with id -1 is not
        // listed.
        if (!track.isMap() || !hasIntegerId(track) || track[QStringLiteral("id")].toInt() < 0)
            continue;
        const QString type = track[QStringLiteral("type")].toText();
        if (type.isEmpty() || type == u"text")
            tracks.push_back(track);
    }
    return tracks;
}

QString audioTrackLabel(const glaze::Value& track)
{
    const qint64 id = track[QStringLiteral("id")].toInt();
    if (id == -1)
        return QStringLiteral("Disable Audio");
    const QString language = track[QStringLiteral("language")].toText();
    const QString description = track[QStringLiteral("description")].toText();
    const QString name = track[QStringLiteral("name")].toText();
    // The name stands in only when language and description are both empty: "Commentary" with 2
    // channels gives "Commentary • 2ch", while "Audio Track 3" with id 3 and no channel count
    // gives "Track 3".
    QString label = language;
    // The player's generic "Audio Track n" names say nothing the row number does not.
    if (language.isEmpty() && description.isEmpty() && !name.isEmpty() &&
        !name.toLower().startsWith(QStringLiteral("audio track")))
        label = name;
    QStringList parts;
    if (!label.isEmpty())
        parts << label;
    if (const int channels = channelCount(track); channels > 0)
        parts << QStringLiteral("%1ch").arg(channels);
    if (!description.isEmpty() && description != label)
        parts << description;
    return parts.isEmpty() ? QStringLiteral("Track %1").arg(id) : parts.join(kSeparator);
}

QString subtitleTrackLabel(const glaze::Value& track)
{
    const QString language = track[QStringLiteral("language")].toText();
    const QString description = track[QStringLiteral("description")].toText();
    const QString name = track[QStringLiteral("name")].toText();
    QStringList parts;
    if (!language.isEmpty())
        parts << language;
    if (!description.isEmpty() && description != language)
        parts << description;
    // Comparisons are exact, case included: "English", "English", "Forced" gives "English •
    // Forced", but "english" as the description would be kept beside "English".
    if (!name.isEmpty() && name != language && name != description)
        parts << name;
    return parts.isEmpty() ? QStringLiteral("Subtitle Track %1").arg(track[QStringLiteral("id")].toInt())
                           : parts.join(kSeparator);
}

}  // namespace korvid::overlays
