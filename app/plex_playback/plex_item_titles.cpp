/*
 * Derives display texts and a hash id for a Plex item from its own, parent and grandparent titles.
 * The composed title and the id both go through seriesTitleOf, so a change to its fallback order
 * changes both.
 */
#include "app/plex_playback/plex_item_titles.h"

#include "app/foundation/util/text_hash.h"

#include <QStringList>

namespace korvid::plex {

namespace {

QString twoDigits(qint64 number)
{
    // The 2 is a minimum width: 5 gives "05", while 123 stays "123".
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

}  // namespace

QString episodeCode(std::optional<qint64> season, std::optional<qint64> episode)
{
    if (!season || !episode || *season < 1 || *episode < 1)
        return {};
    return QStringLiteral("S") + twoDigits(*season) + QStringLiteral("E") + twoDigits(*episode);
}

QString seriesTitleOf(const PlexItem& item)
{
    if (item.grandparentTitle && !item.grandparentTitle->isEmpty())
        return *item.grandparentTitle;
    if (item.parentTitle && !item.parentTitle->isEmpty())
        return *item.parentTitle;
    return item.title;
}

QString displayTitleOf(const PlexItem& item)
{
    if (item.type != PlexItemType::episode)
        return item.title;
    QStringList parts;
    // Season 0 yields no code, so such an episode reads "Show - Title".
    for (const QString& part : {seriesTitleOf(item), episodeCode(item.parentIndex, item.index), item.title}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(" - "));
}

QString seriesIdOf(const PlexItem& item)
{
    return QString::number(util::textHash(seriesTitleOf(item)));
}

}  // namespace korvid::plex
