#include "app/browse/browse_rows.h"

#include "app/foundation/globals.h"

#include <QLocale>

namespace korvid::browse {

namespace {

const QString kChans = QStringLiteral("chans");
const QString kVods = QStringLiteral("vods");
const QString kSeries = QStringLiteral("series");

}  // namespace

QString groupedCount(qint64 count)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(count);
}

QString plexSectionTitle(const QString& stored)
{
    const qsizetype bar = stored.indexOf(u'|');
    return bar < 0 ? stored : stored.left(bar);
}

std::vector<TopRow> buildTopRows(Globals& globals, CountsCache& counts,
                                 const std::vector<plex::PlexProviderEntry>& plexServers)
{
    std::vector<TopRow> rows;
    qint64 index = 0;
    auto button = [&](const QString& provider, const QString& title, const QString& action) {
        rows.push_back({TopRow::Type::Button, provider, title, index++, action});
    };
    for (const auto& [name, provider] : globals.pds) {
        if (!provider.details.enabled)
            continue;
        if (!counts.contains(name))
            counts.insert(name, countSourceItems(globals, name));
        const SourceCounts& c = counts[name];
        rows.push_back({TopRow::Type::Header, name, name, -1, {}});
        if (c.channels != 0)
            button(name, QStringLiteral("   TV (") + groupedCount(c.channels) + u')', kChans);
        if (c.movies != 0)
            button(name, QStringLiteral("   Movies (") + groupedCount(c.movies) + u')', kVods);
        if (c.series != 0)
            button(name, QStringLiteral("   TV Series (") + groupedCount(c.series) + u')', kSeries);
        rows.push_back({TopRow::Type::Divider, name, {}, -1, {}});
    }
    for (const plex::PlexProviderEntry& server : plexServers) {
        if (server.enabledSections.empty())
            continue;
        const QString& name = server.displayName;
        rows.push_back({TopRow::Type::Header, name, name, -1, {}});
        for (const auto& [key, stored] : server.enabledSections)
            button(name, QStringLiteral("   ") + plexSectionTitle(stored),
                   kPlexSectionAction + server.serverId + u':' + key);
        rows.push_back({TopRow::Type::Divider, name, {}, -1, {}});
    }
    button({}, QStringLiteral("Search"), QStringLiteral("search"));
    button({}, QStringLiteral("Watch History"), QStringLiteral("watch_history"));
    button({}, QStringLiteral("Settings"), QStringLiteral("settings"));
    return rows;
}

qint64 findCorrectTopIndex(Globals& globals, ListType listType, const QString& source)
{
    if (source.isEmpty())
        return 0;
    qint64 index = 0;
    for (const auto& [name, provider] : globals.pds) {
        if (!provider.details.enabled)
            continue;
        const SourceCounts c = countSourceItems(globals, name);
        const int chans = c.channels > 0 ? 1 : 0;
        const int vods = c.movies > 0 ? 1 : 0;
        if (name == source) {
            if (listType == ListType::Movies)
                return index + chans;
            if (listType == ListType::Series)
                return index + chans + vods;
            return index;
        }
        index += chans + vods + (c.series > 0 ? 1 : 0);
    }
    return 0;
}

}  // namespace korvid::browse
