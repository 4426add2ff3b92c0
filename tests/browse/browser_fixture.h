#pragma once

#include "app/browse/list_levels.h"
#include "app/browse/list_levels_state.h"
#include "app/widgets/image_loader.h"
#include "glaze/ui/navigator.h"
#include "tests/support/case_names.h"
#include "tests/support/window_harness.h"
#include "tests/support/window_values.h"

#include <QCoreApplication>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

#include <type_traits>

namespace korvid::test {

// One window with the browser in it: the browser sits on the navigator's home page, its services are fakes that
// record launches and pages, the window's image loader fetches by a fake that counts its requests, and time is the
// window's virtual clock.
class BrowserFixture : public testing::Test {
public:
    // A copy of what launchVideo was given, so it can be checked after the call.
    struct Launch {
        QString source;
        XChannel channel;
        QString category;
    };

    // Order matters here: values is built on window.clock, and the references below it bind into
    // values. Destruction runs backwards, so the window goes last.
    WindowHarness window;
    WindowValues values{window.clock};
    glaze::Preferences& prefs = values.prefs;
    Globals& globals = values.globals;
    Logger& logger = values.logger();
    BroadcastStream<QString> channelUpdates;
    BroadcastStream<QString> categoryUpdates;
    BroadcastStream<QString> epgUpdates;
    BroadcastStream<LoadProgress> loadProgress;
    BroadcastStream<QString> loadEnds;
    QSet<QString> loading;  // sources whose catalogue load runs
    std::vector<Launch> launches;
    // Route name and title of each page opened; the title is empty for pages other than a movie or
    // a series.
    std::vector<std::pair<QString, QString>> pages;
    // Filled for movie and series pages only, so its indices can differ from those of pages.
    QStringList pageSources;
    // Programmes on air, by the guide id of their channel.
    QHash<QString, EpgProg> programmes;
    int imageRequests = 0;
    QWidget* home = nullptr;
    // Null until the first open(); home is its parent and deletes it.
    browse::ListLevels* browser = nullptr;

    void SetUp() override
    {
        home = new QWidget(&window.view);
        home->resize(window.view.size());
        window.kit().navigator().setHome(home);
        widgets::ImageLoader::install(&window.view, logger, window.clock,
                                      [this](CachedImageProvider provider) { return fetchImage(provider); });
        window.show();
    }

    // A blue image of the asked size (posters: 2:3), counted.
    QCoro::Task<QImage> fetchImage(CachedImageProvider provider)
    {
        ++imageRequests;
        // Without a height the image becomes a poster: a width of 200 gives 300.
        const int height = provider.maxHeight > 0 ? provider.maxHeight : provider.maxWidth * 3 / 2;
        QImage image(provider.maxWidth, height, QImage::Format_RGB32);
        image.fill(Qt::blue);
        co_return image;
    }

    // The window outlives the preferences and Globals: the browser goes first.
    void TearDown() override
    {
        // This deletes the browser as well, so its pointer is only reset. settle() then lets
        // pending work end while the members it may use still exist.
        delete home;
        browser = nullptr;
        settle();
    }

    // Virtual so that a derived fixture can replace services; open() calls it once, when it
    // creates the browser. The functions capture this and the streams are passed as plain
    // pointers, so the result must not outlive the fixture. loading and programmes are read at
    // each call, so a test may change them while the browser is open.
    virtual browse::BrowseServices services()
    {
        browse::BrowseServices s;
        s.launchVideo = [this](const ExtendedChannelInfo& launch) {
            launches.push_back({launch.providerName, launch.channel, launch.categoryId});
        };
        s.currentProgram = [this](const QString& id) -> std::optional<EpgProg> {
            const auto found = programmes.constFind(id);
            return found == programmes.cend() ? std::nullopt : std::optional<EpgProg>(*found);
        };
        s.closeDrawer = [this] {
            // Tests also use services() without opening the browser, when there is nothing to
            // hide.
            if (browser)
                browser->hide();
        };
        s.openPage = [this](const browse::BrowsePage& page) {
            std::visit(
                [&](const auto& shown) {
                    using Shown = std::decay_t<decltype(shown)>;
                    // Each page type has its own members, so the choice must be made at compile
                    // time: shown.movie would not compile for a SeriesPage.
                    if constexpr (std::is_same_v<Shown, browse::MoviePage>) {
                        pages.emplace_back(browse::routeName(page), shown.movie.name);
                        pageSources << shown.providerName;
                    } else if constexpr (std::is_same_v<Shown, browse::SeriesPage>) {
                        pages.emplace_back(browse::routeName(page), shown.series.name);
                        pageSources << shown.providerName;
                    } else {
                        pages.emplace_back(browse::routeName(page), QString());
                    }
                },
                page);
        };
        s.channelUpdates = &channelUpdates;
        s.categoryUpdates = &categoryUpdates;
        s.epgUpdates = &epgUpdates;
        s.loadProgress = &loadProgress;
        s.catalogueLoading = [this](const QString& source) {
            return loading.contains(source);
        };
        s.loadEnds = &loadEnds;
        return s;
    }

    // Opens the drawer: a fresh state.
    browse::ListLevelsState& open()
    {
        // The widget is created once and kept over close(). It is hidden first, so the first
        // show() is a real change from hidden to shown, like the later ones.
        if (!browser) {
            browser = new browse::ListLevels(globals, window.clock, services(), home);
            browser->hide();
        }
        browser->show();
        settle();
        return *browser->state();
    }
    void close()
    {
        browser->hide();
        settle();
    }
    // Valid only while the drawer is open. A reference must not be kept over close() and open(),
    // as opening makes a fresh state.
    browse::ListLevelsState& state() { return *browser->state(); }

    void settle() { test::settle(window.clock); }

    void press(Qt::Key key)
    {
        QTest::keyPress(browser->state(), key);
        // The key may have closed the drawer and taken the state with it; then there is nothing to
        // release.
        if (browser->state())
            QTest::keyRelease(browser->state(), key);
        settle();
    }
    // Holds key for ms with the desktop's own repeats every 33 ms, as X11 sends them.
    void hold(Qt::Key key, int ms)
    {
        // Press, repeats and release go to the same widget, so the state has to last for the whole
        // hold.
        QWidget* target = browser->state();
        QTest::keyPress(target, key);
        // For 100 ms the repeats come at 33, 66 and 99, and the remainder of 1 ms is added after
        // the loop.
        for (int elapsed = 33; elapsed <= ms; elapsed += 33) {
            window.advance(33);
            // The final true marks the event as an auto-repeat, which tells it from a new press.
            QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
            QCoreApplication::sendEvent(target, &repeat);
        }
        window.advance(ms % 33);
        QTest::keyRelease(target, key);
        settle();
    }

    // --- Catalogue ---
    void addSource(const QString& name, bool m3u = false, bool enabled = true)
    {
        ProviderDetails details;
        details.name = name;
        // A source has either a playlist address or a server address, and this decides which kind
        // it is.
        if (m3u)
            details.m3uUrl = QStringLiteral("http://127.0.0.1:9/list.m3u");
        else
            details.url = QStringLiteral("http://127.0.0.1:9");
        details.enabled = enabled;
        globals.pds.insertOrAssign(name, Provider{details});
        // Indexing creates the empty category map, so the source has an entry before any content
        // is added.
        globals.p.cats[name];
    }
    // Name and guide id derive from the id: 7 gives "Channel 7" and "ch7.tv". Equal ids in
    // different sources therefore share their programmes.
    static XChannel channel(qint64 id, const QString& name = {})
    {
        XChannel c;
        c.streamId = id;
        c.name = name.isEmpty() ? QStringLiteral("Channel %1").arg(id) : name;
        c.epgChannelId = QStringLiteral("ch%1.tv").arg(id);
        return c;
    }
    // Ids count up from firstId, so categories filled with the default overlap. A second call for
    // the same id replaces the category but appends to its channels.
    void addLive(const QString& source, const QString& id, const QString& name, int channels, qint64 firstId = 1)
    {
        XCategory category;
        category.categoryId = id;
        category.storedName = name;
        globals.p.cats[source].insertOrAssign(id, category);
        auto& list = globals.p.chans[source][id];
        for (int i = 0; i < channels; ++i)
            list.push_back(channel(firstId + i));
    }
    // Movie ids start at 1000 in each call and so repeat across categories; added rises with the
    // index, making the last movie the newest.
    void addMovies(const QString& source, const QString& id, int count)
    {
        XCategory category;
        category.categoryId = id;
        category.storedName = QStringLiteral("Movies ") + id;
        globals.p.vodCats[source].insertOrAssign(id, category);
        auto& list = globals.p.vodStreams[source][id];
        for (int i = 0; i < count; ++i) {
            XStream movie;
            movie.name = QStringLiteral("Movie %1").arg(i);
            movie.streamId = QString::number(1000 + i);
            movie.added = 100 + i;
            list.push_back(movie);
        }
    }
    // Works like addMovies, with ids from 2000 so that they stay apart from movie ids in small
    // lists.
    void addSeries(const QString& source, const QString& id, int count)
    {
        XCategory category;
        category.categoryId = id;
        category.storedName = QStringLiteral("Series ") + id;
        globals.p.seriesCats[source].insertOrAssign(id, category);
        auto& list = globals.p.seriesStreams[source][id];
        for (int i = 0; i < count; ++i) {
            XSeriesInfo series;
            series.name = QStringLiteral("Series %1").arg(i);
            series.seriesId = QString::number(2000 + i);
            series.lastModified = 100 + i;
            list.push_back(series);
        }
    }
    // The channel is built from the id alone and need not exist in the catalogue.
    void addFavorite(const QString& source, const QString& category, qint64 id)
    {
        globals.favorites.push_back({source, category, 0, channel(id)});
    }
};

}  // namespace korvid::test
