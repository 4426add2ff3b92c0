// Two windows in one process: the second starts work against a stand-in that holds its reply, and closes while the
// work waits; then the reply comes. The first window works on, and the closed one writes no line after its close (in
// the sanitizer build, a touch of its freed state is a report).
#include "app/caches/file_cache_manager.h"
#include "app/epg/epg_pipeline.h"
#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/provider_removal.h"
#include "app/onboarding/free_streams_catalogue.h"
#include "app/onboarding/free_streams_channels.h"
#include "app/onboarding/source_forms.h"
#include "app/plex_ui/plex_section_opening.h"
#include "app/shell/wiring/details_wiring.h"
#include "app/shell/wiring/forms_wiring.h"
#include "app/shell/wiring/plex_ui_wiring.h"
#include "tests/peers/http_origin.h"
#include "tests/peers/plex_peers.h"
#include "tests/shell/app_window.h"
#include "tests/support/case_names.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace korvid::test {
namespace {

// The lines a window wrote, and how many it had written when it closed; shared with its logger, which may outlive
// the test's view of it.
struct Lines {
    // The sink that the fixture sets on the second window's logger appends here, so lines logged
    // during and after the close are kept too.
    QStringList all;
    // -1 means the close has not been marked yet, and afterClose() then gives an empty list.
    qsizetype atClose = -1;

    // Less the window's own line that it closes.
    [[nodiscard]] QStringList afterClose() const
    {
        // With 5 lines at the mark and 7 now, mid(5) gives the last two. Without a mark the list
        // is empty, since mid(-1) would not mean "nothing written".
        QStringList after = atClose < 0 ? QStringList() : all.mid(atClose);
        // The mark is taken before the window is destroyed, so a line about the close itself lands
        // behind it and has to be dropped here.
        after.removeIf([](const QString& line) { return line.contains(QStringLiteral("App: the window closes")); });
        return after;
    }
};

// What one row starts in the second window, how the test knows the work waits, and how its reply comes.
struct Path {
    // Runs against the second window while it is open. What it starts should still be unfinished
    // when the window closes.
    std::function<void(shell::App& app)> start;
    // Polled before the close. A row whose work never gets this far fails there, instead of
    // passing without having tested anything.
    std::function<bool()> waiting;
    std::function<void()> letReplyCome;
    // Polled after letReplyCome. It tells that the outside part of the work has ended, not that
    // anything in the window has seen it.
    std::function<bool()> replied;
};

// The stand-ins the rows use. Each holds what it is asked for until the row lets it go.
struct StandIns {
    peers::HttpOrigin panel;
    peers::PlexAccountService account;

    // The replies are small but well formed, so work that did go on after the close would get past
    // the request itself.
    StandIns()
    {
        panel.start();
        panel.set("/player_api.php", peers::OriginResource::text(R"({"info":{"name":"Film"},"movie_data":{}})"));
        account.start();
        account.setReply("/api/v2/home/users", R"({"users":[]})");
    }

    [[nodiscard]] ProviderDetails source() const
    {
        ProviderDetails details;
        details.name = QStringLiteral("Panel");
        details.url = QString::fromStdString(panel.url(""));
        details.username = QStringLiteral("user");
        details.password = QStringLiteral("secret");
        return details;
    }
};

Path detailReply(StandIns& peers, shell::Reply reply)
{
    return Path{
        .start =
            [&peers, reply](shell::App& app) {
                // Both services take a source and an id, so one row function covers films and
                // series, and only the picked service differs.
                details::DetailsServices services = shell::detailsServices(app);
                auto fetch = reply == shell::Reply::VodInfo ? services.vodInfoFile : services.seriesInfoFile;
                // The coroutine lambda captures nothing and takes what it needs as parameters.
                // Parameters are kept in the coroutine's frame, while captures would go with the
                // lambda object at the end of this statement.
                app.startInMainScope([](auto fetching, const Logger& log) -> QCoro::Task<> {
                    const QString file = co_await std::move(fetching);
                    // This line is the evidence: if the coroutine were resumed after the close, it
                    // would be logged behind the mark and fail the test.
                    log.logI(QStringLiteral("detail reply at ") + file);
                }(fetch(peers.source(), QStringLiteral("17")), app.logger()));
                // The hold is set after the fetch has been started. The row's waiting check needs
                // one request in flight, so a reply that slipped out before the hold would stop
                // the test at that check.
                peers.panel.hold();
            },
        .waiting = [&peers] { return peers.panel.inFlight() == 1; },
        .letReplyCome = [&peers] { peers.panel.release(); },
        .replied = [&peers] { return peers.panel.inFlight() == 0; },
    };
}

// Works as detailReply does, but here the window's own guide downloader fetches a plain address,
// and the hold is in place before the request is made.
Path guideDownload(StandIns& peers)
{
    return Path{
        .start =
            [&peers](shell::App& app) {
                peers.panel.set("/guide.xml", peers::OriginResource::text("<tv></tv>"));
                peers.panel.hold();
                // The address is taken by value so that the coroutine owns it across the wait. The
                // downloader and the logger are references into the window, which is what makes a
                // late resumption visible.
                app.startInMainScope([](GuideDownload& download, QString address, const Logger& log) -> QCoro::Task<> {
                    const GuideFetch fetched = co_await download.fetch(std::move(address));
                    // A fetch that gives no file still logs, with an empty name, so a download
                    // that ends in failure after the close would be noticed as well.
                    log.logI(QStringLiteral("guide at ") + fetched.file.value_or(QString()));
                }(app.epg().download, QString::fromStdString(peers.panel.url("/guide.xml")), app.logger()));
            },
        .waiting = [&peers] { return peers.panel.inFlight() == 1; },
        .letReplyCome = [&peers] { peers.panel.release(); },
        .replied = [&peers] { return peers.panel.inFlight() == 0; },
    };
}

// The account service holds its resources list here, not the panel, so waiting counts requests for
// that path instead of looking at the panel's in-flight number.
Path plexSection(StandIns& peers)
{
    return Path{
        .start =
            [&peers](shell::App& app) {
                // The token is stored before the section is opened, since the row needs the
                // opening to get as far as asking the account service.
                app.globals().prefs().setString(QStringLiteral("plex.auth.token"), QStringLiteral("account-token"));
                peers.account.holdResources(true);
                plex_ui::PlexSectionRequest request{QStringLiteral("server-1"), QStringLiteral("1"),
                                                    QStringLiteral("Movies"),   QStringLiteral("Office"),
                                                    QStringLiteral("all"),      QStringLiteral("All")};
                app.startInMainScope(
                    plex_ui::openPlexSection(app.context().rootView, shell::plexUiServices(app), request));
            },
        .waiting = [&peers] { return peers.account.countRequests("/api/v2/resources") == 1; },
        .letReplyCome = [&peers] { peers.account.holdResources(false); },
        .replied =
            [&peers] {
                const auto requests = peers.account.requests();
                // A status of 0 counts as not answered yet. all_of is also true for an empty list,
                // but waiting has already seen one request by the time this is polled.
                return std::all_of(requests.begin(), requests.end(), [](const auto& r) { return r.status != 0; });
            },
    };
}

Path sourceDelete()
{
    return Path{
        .start =
            [](shell::App& app) {
                ProviderDetails details;
                details.name = QStringLiteral("Gone");
                details.url = QStringLiteral("http://127.0.0.1:9");
                // The source is registered first, so that the deletion has an entry to remove.
                app.globals().pds.insertOrAssign(details.name, Provider{details});
                app.startInMainScope([](Globals& globals, SourceRemovalServices removal) -> QCoro::Task<> {
                    co_await deleteProvider(globals, QStringLiteral("Gone"), std::move(removal));
                }(app.globals(), shell::sourceRemovalServices(app)));
            },
        .waiting = [] { return true; },
        .letReplyCome = [] {},
        .replied = [] { return QThreadPool::globalInstance()->activeThreadCount() == 0; },
    };
}

// Same scheme as sourceDelete, with waiting true at once and the end read from the global pool.
// The difference is that the form's callback is called directly and starts whatever it needs by
// itself.
Path sourceRename()
{
    return Path{
        .start =
            [](shell::App& app) {
                ProviderDetails details;
                details.name = QStringLiteral("Old");
                details.url = QStringLiteral("http://127.0.0.1:9");
                app.globals().pds.insertOrAssign(details.name, Provider{details});
                shell::sourceFormServices(app).renamed(QStringLiteral("Old"), QStringLiteral("New"));
            },
        .waiting = [] { return true; },
        .letReplyCome = [] {},
        .replied = [] { return QThreadPool::globalInstance()->activeThreadCount() == 0; },
    };
}

// A free playlist's download for its preview, through the forms' cache.
Path freeStreamsDownload(StandIns& peers)
{
    return Path{
        .start =
            [&peers](shell::App& app) {
                peers.panel.set("/free.m3u",
                                peers::OriginResource::text("#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/1\n"));
                peers.panel.hold();
                onboarding::FreeStreamsPlaylist playlist;
                playlist.fileName = QStringLiteral("free.m3u");
                playlist.downloadUrl = QString::fromStdString(peers.panel.url("/free.m3u"));
                app.startInMainScope(
                    [](onboarding::SourceForms& forms, onboarding::FreeStreamsPlaylist asked) -> QCoro::Task<> {
                        // The cache, logger and clock belong to the forms of the window that is
                        // about to close, while the playlist is moved in and owned by the load.
                        auto loading = onboarding::loadFreePlaylistChannels(
                            forms.generalCache(), forms.logger(), forms.globals().clock(), {}, std::move(asked));
                        const std::vector<m3u::PlaylistEntry> entries = co_await std::move(loading);
                        forms.logger().logI(QStringLiteral("free playlist of %1").arg(entries.size()));
                    }(app.sourceForms(), std::move(playlist)));
            },
        .waiting = [&peers] { return peers.panel.inFlight() == 1; },
        .letReplyCome = [&peers] { peers.panel.release(); },
        .replied = [&peers] { return peers.panel.inFlight() == 0; },
    };
}

struct Row {
    const char* name;
    std::function<Path(StandIns&)> path;
};

class ClosedWindow : public testing::TestWithParam<Row> {
protected:
    // The members, both windows included, are built before this body runs. The variable is
    // therefore set after the windows exist but before a row starts its work.
    ClosedWindow()
    {
        qputenv("KORVID_PLEX_ACCOUNT_SERVICE", peers.account.baseUrl().c_str());
        // The sink holds its own share of the lines, so a logger kept alive by unfinished work can
        // still write after the fixture has let go of them.
        second->app->globals().logger().setLineSink([lines = secondLines](const QString& line) { lines->all << line; });
    }
    // The environment belongs to the whole process, so the address must not stay behind for later
    // tests.
    ~ClosedWindow() override { qunsetenv("KORVID_PLEX_ACCOUNT_SERVICE"); }

    StandIns peers;
    AppWindow first;
    std::unique_ptr<AppWindow> second = std::make_unique<AppWindow>(false);
    std::shared_ptr<Lines> secondLines = std::make_shared<Lines>();
};

// The order is the test: start, wait until the work hangs, mark the lines, destroy the window, and
// only then let the reply come.
TEST_P(ClosedWindow, TheReplyAfterTheCloseTouchesNothingOfIt)
{
    const Path path = GetParam().path(peers);
    path.start(*second->app);
    ASSERT_TRUE(waitUntil(path.waiting));

    // The mark must come before the reset, so that lines written while the window is being torn
    // down count as written after the close.
    secondLines->atClose = secondLines->all.size();
    // Only the App is destroyed. The AppWindow around it stays until the fixture ends.
    second->app.reset();
    path.letReplyCome();
    ASSERT_TRUE(waitUntil(path.replied));
    // What would run when the reply lands has had its turns of the event loop.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(secondLines->afterClose(), QStringList());

    // The first window still runs its work.
    bool woke = false;
    // The flag is a local of the test, passed by reference, and is set only if the first window's
    // scope and clock still resume a sleeping task.
    first.app->startInMainScope([](const glaze::Clock& clock, bool& done) -> QCoro::Task<> {
        co_await clock.sleep(1000);
        done = true;
    }(first.app->clock(), woke));
    settle(first.clock, 1000);
    EXPECT_TRUE(woke);
}

// Functions without a parameter and those that need a reply kind are wrapped in lambdas, to fit
// the one signature that Row takes.
INSTANTIATE_TEST_SUITE_P(Paths, ClosedWindow,
                         testing::Values(Row{"PlexSection", plexSection},
                                         Row{"MovieDetails",
                                             [](StandIns& peers) {
                                                 return detailReply(peers, shell::Reply::VodInfo);
                                             }},
                                         Row{"SeriesDetails",
                                             [](StandIns& peers) {
                                                 return detailReply(peers, shell::Reply::SeriesInfo);
                                             }},
                                         Row{"GuideDownload", guideDownload},
                                         Row{"SourceDelete",
                                             [](StandIns&) {
                                                 return sourceDelete();
                                             }},
                                         Row{"SourceRename",
                                             [](StandIns&) {
                                                 return sourceRename();
                                             }},
                                         Row{"FreeStreamsDownload", freeStreamsDownload}),
                         CaseName());

}  // namespace
}  // namespace korvid::test
