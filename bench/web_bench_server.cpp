#include "bench/web_bench_server.h"

#include <algorithm>

namespace korvid::bench {

namespace {

constexpr int kServedChannelsPerCategory = 200;
constexpr int kMovies = 500;

void fillServedSource(Globals& globals, const QString& source, int channels)
{
    ProviderDetails details;
    details.name = source;
    details.url = QStringLiteral("http://127.0.0.1:1");
    globals.pds.insertOrAssign(source, Provider{details});
    for (int first = 0; first < channels; first += kServedChannelsPerCategory) {
        const QString id = QString::number(first / kServedChannelsPerCategory);
        globals.p.cats[source][id] = XCategory{id, QStringLiteral("Category %1").arg(id), {}, {}};
        std::vector<XChannel>& list = globals.p.chans[source][id];
        for (int i = first; i < std::min(channels, first + kServedChannelsPerCategory); ++i)
            list.push_back(XChannel{QStringLiteral("Channel %1").arg(i), i + 1, {}, {}, id, 0, 0, {}});
    }
    const QString films = QStringLiteral("1");
    globals.p.vodCats[source][films] = XCategory{films, QStringLiteral("Films"), {}, {}};
    std::vector<XStream>& movies = globals.p.vodStreams[source][films];
    for (int i = 0; i < kMovies; ++i) {
        XStream movie;
        movie.name = QStringLiteral("Film %1").arg(i);
        movie.streamId = QString::number(i + 1);
        movie.categoryId = films;
        movies.push_back(movie);
    }
}

}  // namespace

WebBenchServer::WebBenchServer(int channels)
    : _store(_folder.filePath(QStringLiteral("prefs.json"))),
      _prefs(_store),
      _globals(_clock, _prefs),
      _server(_globals, web::WebServer::Options{[] {
                  return QString();
              }})
{
    fillServedSource(_globals, QStringLiteral("S"), channels);
    _globals.settings.webServerPort = 0;
    _server.start();
}

}  // namespace korvid::bench
