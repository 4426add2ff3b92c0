// A source managed from a signed-in page, through the window's own web server: a refresh of an Xtream source loads
// its lists and its guide from the stand-in panel, a refresh whose guide fails keeps the guide it had, and a source
// named "../x" is created, refreshed and deleted without a file written outside the cache folder.
#include "app/epg/epg_pipeline.h"
#include "app/foundation/globals.h"
#include "app/shell/app_startup.h"
#include "app/web_server/web_server.h"
#include "glaze/directories.h"
#include "tests/peers/xtream_panel.h"
#include "tests/shell/app_window.h"
#include "tests/web_server/web_server_fixture.h"

#include <QDirIterator>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <set>

namespace korvid::test {
namespace {

// Every path under `folder` that is neither in a cache folder ("CCache") nor on the way to one.
std::set<QString> filesOutsideTheCache(const QString& folder)
{
    std::set<QString> paths;
    QDirIterator walk(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (walk.hasNext())
        paths.insert(QDir(folder).relativeFilePath(walk.next()));
    std::set<QString> outside;
    for (const QString& path : paths) {
        const bool inCache = path.split(u'/').contains(QStringLiteral("CCache"));
        const bool leadsToCache = std::any_of(paths.begin(), paths.end(), [&](const QString& other) {
            return other.startsWith(path + u'/') && other.split(u'/').contains(QStringLiteral("CCache"));
        });
        if (!inCache && !leadsToCache)
            outside.insert(path);
    }
    return outside;
}

class WebRefreshTest : public testing::Test, public AppWindow {
protected:
    WebRefreshTest() : AppWindow(true)
    {
        peers::XtreamPanelOptions options;
        options.sizes.channels = 6;
        options.sizes.categories = 2;
        options.guideStartUnix = clock.nowMs() / 1000 - 3600;  // programmes around the window's now
        panel = std::make_unique<peers::XtreamPanel>(options);
        panelUrl = panel->start();
        app->globals().settings.webServerPort = 0;
        server().start();
    }

    web::WebServer& server() { return app->startup().webServer().server(); }

    RawAnswer signedIn(const std::string& method, const std::string& path, const std::string& body = "{}")
    {
        const std::string port = std::to_string(server().port());
        return rawExchange(server().port(), method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + port +
                                                "\r\nAuthorization: Bearer " + server().accessCode().toStdString() +
                                                "\r\nConnection: close\r\nContent-Type: application/json\r\n"
                                                "Content-Length: " +
                                                std::to_string(body.size()) + "\r\n\r\n" + body);
    }

    // Lets the window's clock run as fast as real time while the loads go on: the catalogue's worker answers in
    // real time, and a clock running ahead would time its requests out.
    bool runUntil(const std::function<bool()>& done)
    {
        QElapsedTimer real;
        real.start();
        std::int64_t moved = 0;
        return waitUntil(
            [&] {
                clock.advance(real.elapsed() - moved);
                moved = real.elapsed();
                return done();
            },
            120000);
    }

    // Creates the source (when `create`) at the panel through the pages' route, then reloads it through theirs and
    // lets the reload and its guide pass run.
    void refresh(const std::string& name, const std::string& pathName, bool create)
    {
        const std::string record = R"({"n":")" + name + R"(","url":")" + panelUrl + R"(","u":"user","p":"pass"})";
        if (create) {
            ASSERT_EQ(signedIn("POST", "/api/providers", record).status, 201);
        }
        const int passes = app->epg().background.passesRun();
        ASSERT_EQ(signedIn("POST", "/api/providers/" + pathName + "/refresh").status, 200);
        ASSERT_TRUE(
            runUntil([&] { return app->epg().background.passesRun() > passes && !app->epg().background.running(); }));
    }

    [[nodiscard]] bool hasChannels(const QString& source)
    {
        const auto* lists = app->globals().p.chans.find(source);
        return lists && !lists->empty();
    }
    [[nodiscard]] bool hasGuide() { return app->globals().p.epgProgs.find(QStringLiteral("ch1.tv")) != nullptr; }

    std::unique_ptr<peers::XtreamPanel> panel;
    std::string panelUrl;
};

TEST_F(WebRefreshTest, ARefreshLoadsListsAndGuideAndAFailedGuideKeepsTheOneItHad)
{
    ASSERT_TRUE(server().isRunning());
    refresh("Panel", "Panel", true);
    EXPECT_TRUE(hasChannels(QStringLiteral("Panel")));
    ASSERT_TRUE(hasGuide());

    peers::PeerFaults guideFails;
    guideFails.failTimes = 1000;
    panel->setFaults("xmltv", guideFails);
    refresh("Panel", "Panel", false);
    EXPECT_TRUE(hasChannels(QStringLiteral("Panel")));
    EXPECT_TRUE(hasGuide()) << "the guide's failure left the processed guide in place";
}

TEST_F(WebRefreshTest, ASourceNamedLikeAPathWritesNothingOutsideTheCacheFolder)
{
    const QString temporary = glaze::StandardDirectories().temporary();
    const std::set<QString> before = filesOutsideTheCache(temporary);
    refresh("../x", "..%2Fx", true);
    EXPECT_TRUE(hasChannels(QStringLiteral("../x")));
    EXPECT_EQ(signedIn("DELETE", "/api/providers/..%2Fx").status, 200);
    settle(clock, 100);
    EXPECT_EQ(filesOutsideTheCache(temporary), before);
    EXPECT_FALSE(QFileInfo::exists(temporary + QStringLiteral("/x")));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(temporary).path() + QStringLiteral("/x")));
}

}  // namespace
}  // namespace korvid::test
