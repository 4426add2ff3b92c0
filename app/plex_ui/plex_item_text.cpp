/*
 * Builds the short English texts the UI shows for library items. Nothing here keeps state: a text
 * depends on its arguments alone, except that a release date also depends on the local time zone.
 * The small formatters for kinds, durations and episode codes feed the line builders
 * childPrimaryLine, childSecondaryLine and plexSubtitle. These gather the parts that exist and
 * join them afterwards, so a missing part leaves no stray dot.
 */
#include "app/plex_ui/plex_item_text.h"

#include <QStringList>

#include <array>

namespace korvid::plex_ui {

namespace {

const QString kDot = QStringLiteral(" • ");

// Pads with a zero to a width of two and cuts nothing: 5 gives "05", 112 stays "112".
QString atLeastTwoDigits(qint64 number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString itemTypeName(plex::PlexItemType type)
{
    // There is no default case, so a compiler can warn when a new kind lacks a name; a value
    // outside the enum ends as "unknown".
    switch (type) {
        case plex::PlexItemType::movie:
            return QStringLiteral("movie");
        case plex::PlexItemType::show:
            return QStringLiteral("show");
        case plex::PlexItemType::season:
            return QStringLiteral("season");
        case plex::PlexItemType::episode:
            return QStringLiteral("episode");
        case plex::PlexItemType::album:
            return QStringLiteral("album");
        case plex::PlexItemType::track:
            return QStringLiteral("track");
        case plex::PlexItemType::artist:
            return QStringLiteral("artist");
        case plex::PlexItemType::photo:
            return QStringLiteral("photo");
        case plex::PlexItemType::collection:
            return QStringLiteral("collection");
        case plex::PlexItemType::unknown:
            break;
    }
    return QStringLiteral("unknown");
}

QString detailsDuration(qint64 ms)
{
    // Whole division drops the seconds: 3,599,999 ms is 59 minutes and gives "59m", while
    // 7,200,000 ms is 120 minutes and gives "2h 0m".
    const qint64 minutes = ms / 60'000;
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

QString rowDuration(qint64 ms)
{
    const qint64 minutes = ms / 60'000;
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    // Unlike detailsDuration, a row leaves out zero minutes: 120 minutes give "2h", 65 give "1h
    // 5m".
    if (minutes % 60 == 0)
        return QStringLiteral("%1h").arg(minutes / 60);
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

QString seasonEpisodeCode(std::optional<qint64> season, std::optional<qint64> episode)
{
    // A number below 1 counts as missing, so season 0 gives no code and childPrimaryLine shows the
    // show title alone.
    if (!season || !episode || *season < 1 || *episode < 1)
        return {};
    return QStringLiteral("S") + atLeastTwoDigits(*season) + QStringLiteral("E") + atLeastTwoDigits(*episode);
}

QString releasedText(const QDateTime& date)
{
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // The month is taken after the change to local time, which can move the day. The date must be
    // valid: an invalid one has month 0, and at() throws for the index made from it.
    const QDate local = date.toLocalTime().date();
    return QStringLiteral("Released: %1 %2, %3")
        .arg(QLatin1String(kMonths.at(static_cast<std::size_t>(local.month() - 1))))
        .arg(local.day())
        .arg(local.year());
}

QString childPrimaryLine(const plex::PlexItem& item)
{
    if (item.type != plex::PlexItemType::episode)
        return item.title;
    QStringList parts;
    // The season's title stands in when the show's title is absent, but not when it is present and
    // empty; then the code is all that can remain.
    const QString show = item.grandparentTitle.value_or(item.parentTitle.value_or(QString()));
    if (!show.isEmpty())
        parts << show;
    const QString code = seasonEpisodeCode(item.parentIndex, item.index);
    if (!code.isEmpty())
        parts << code;
    return parts.isEmpty() ? item.title : parts.join(kDot);
}

QString childSecondaryLine(const plex::PlexItem& item)
{
    if (item.type == plex::PlexItemType::episode)
        return item.title;
    QStringList parts{itemTypeName(item.type)};
    if (item.year)
        parts << QString::number(*item.year);
    if (item.durationMs)
        parts << rowDuration(*item.durationMs);
    // This marks an item that has no media part, whatever its kind, so a show reads "show • 2019 •
    // Collection".
    if (!item.primaryPart())
        parts << QStringLiteral("Collection");
    return parts.join(kDot);
}

QString itemCount(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(count);
}

QString plexTypeWord(plex::PlexItemType type)
{
    QString word = itemTypeName(type);
    // The search has always shown these kinds, and unknown ones, by their lower-case names.
    const bool capitalised = type != plex::PlexItemType::photo && type != plex::PlexItemType::collection &&
                             type != plex::PlexItemType::unknown;
    // Indexing the first letter needs a word that is not empty, which itemTypeName ensures for any
    // value.
    if (capitalised)
        word[0] = word[0].toUpper();
    return word;
}

QString plexSubtitle(const plex::PlexItem& item)
{
    QStringList parts;
    // A missing year and a year of 0 are both left out.
    if (item.year.value_or(0) > 0)
        parts << QString::number(*item.year);
    parts << plexTypeWord(item.type);
    if (item.grandparentTitle && !item.grandparentTitle->isEmpty())
        parts << *item.grandparentTitle;
    else if (item.parentTitle && !item.parentTitle->isEmpty())
        parts << *item.parentTitle;
    return parts.join(QStringLiteral(" • "));
}

}  // namespace korvid::plex_ui
