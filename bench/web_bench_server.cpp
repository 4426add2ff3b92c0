/*
 * Builds a made-up catalogue in memory and puts a running web server over it, so a bench needs no
 * real source. The constructor fills the shared globals under source "S" first and starts the
 * server last, so no request meets a half-filled source. Live channels, movies and series pass
 * through one template that cuts them into categories, and the callers supply the item for each
 * number.
 */
#include "bench/web_bench_server.h"

#include <algorithm>

namespace korvid::bench {

namespace {

constexpr int kServedPerCategory = 200;

// Fills `count` items into categories of 200, `make` giving the item of one number in one category.
template <typename Item, typename MakeItem>
void fillLists(CategoryMap<XCategory>& categories, CategoryMap<std::vector<Item>>& lists, const QString& label,
               int count, MakeItem make)
{
    // Each pass makes one category: 450 items give ids "0", "1" and "2" holding 200, 200 and 50. A
    // count of 0 makes no category at all.
    for (int first = 0; first < count; first += kServedPerCategory) {
        const QString id = QString::number(first / kServedPerCategory);
        categories[id] = XCategory{id, QStringLiteral("%1 %2").arg(label, id), {}, {}};
        std::vector<Item>& list = lists[id];
        for (int i = first; i < std::min(count, first + kServedPerCategory); ++i)
            list.push_back(make(i, id));
    }
}

void fillServedSource(Globals& globals, const QString& source, const ServedCatalogue& catalogue)
{
    ProviderDetails details;
    details.name = source;
    details.url = QStringLiteral("http://127.0.0.1:1");
    globals.pds.insertOrAssign(source, Provider{details});
    fillLists(globals.p.cats[source], globals.p.chans[source], QStringLiteral("Category"), catalogue.channels,
              [](int i, const QString& id) {
                  // Names count from 0 but ids from 1, so "Channel 0" has number 1; movies and
                  // series follow the same rule.
                  return XChannel{QStringLiteral("Channel %1").arg(i), i + 1, {}, {}, id, 0, 0, {}};
              });
    fillLists(globals.p.vodCats[source], globals.p.vodStreams[source], QStringLiteral("Films"), catalogue.movies,
              [](int i, const QString& id) {
                  XStream movie;
                  movie.name = QStringLiteral("Film %1").arg(i);
                  movie.streamId = QString::number(i + 1);
                  movie.categoryId = id;
                  return movie;
              });
    fillLists(globals.p.seriesCats[source], globals.p.seriesStreams[source], QStringLiteral("Shows"), catalogue.series,
              [](int i, const QString& id) {
                  XSeriesInfo series;
                  series.name = QStringLiteral("Show %1").arg(i);
                  series.seriesId = QString::number(i + 1);
                  series.categoryId = id;
                  series.plot = QStringLiteral("A plot of a few words for show %1.").arg(i);
                  return series;
              });
}

}  // namespace

// Members are built in the header's order, and each of these takes one declared before it, so
// reordering the fields would hand over unbuilt objects.
WebBenchServer::WebBenchServer(const ServedCatalogue& catalogue)
    : _store(_folder.filePath(QStringLiteral("prefs.json"))),
      _prefs(_store),
      _globals(_clock, _prefs),
      _server(_globals, web::WebServer::Options{[] {
                  return QStringList();
              }})
{
    fillServedSource(_globals, QStringLiteral("S"), catalogue);
    // Must precede start(); clients then ask port() where to connect.
    _globals.settings.webServerPort = 0;
    _server.start();
}

}  // namespace korvid::bench
