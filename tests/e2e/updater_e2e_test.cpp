// The real korvid under a private X server, configured with a local update feed on 127.0.0.1 that names a newer
// release: the update notice opens by itself at start and is saved as a screenshot.
#include "tests/e2e/x_display.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <httplib.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(UpdaterEndToEnd, ANewerReleaseInTheConfiguredFeedOpensTheNotice)
{
    httplib::Server feed;
    int feedRequests = 0;
    feed.Get("/feed.json", [&](const httplib::Request&, httplib::Response& response) {
        ++feedRequests;
        response.set_content(R"({"version": "99.0.0", "releasePage": "https://korvid.example/releases/99.0.0"})",
                             "application/json");
    });
    const int port = feed.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { feed.listen_after_bind(); });

    korvid::test::XDisplay display(1600, 900);
    ASSERT_TRUE(display.isRunning()) << "Xvfb could not be started";
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e_updater");
    const QProcessEnvironment env = korvid::test::korvidEnvironment(display, home);
    // The feed address is configuration: the host's own defaults file.
    const QString configFolder = home + QStringLiteral("/xdg_config_home/korvid");
    ASSERT_TRUE(QDir().mkpath(configFolder));
    QFile defaults(configFolder + QStringLiteral("/host_defaults.json"));
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write(QStringLiteral(R"({"updateFeedURL": "http://127.0.0.1:%1/feed.json"})").arg(port).toUtf8());
    defaults.close();

    QProcess korvid;
    QString out;
    ASSERT_TRUE(korvid::test::startKorvid(korvid, out, env));

    std::optional<xcb_window_t> notice;
    const bool shown = korvid::test::waitUntil(
        [&] {
            notice = display.findWindow(QStringLiteral("Software Update"));
            if (!notice)
                notice = display.findWindow(QStringLiteral("Software Update \u2014 Korvid"));
            return notice.has_value();
        },
        20000);
    if (shown)
        display.grab(*notice).save(home + QStringLiteral("/update_notice.png"));
    korvid.kill();
    korvid.waitForFinished(10000);
    feed.stop();
    serving.join();
    ASSERT_TRUE(shown) << out.toStdString();
    EXPECT_EQ(feedRequests, 1);
    EXPECT_TRUE(out.contains(QStringLiteral("Updater: Korvid 99.0.0 is available"))) << out.toStdString();
}

}  // namespace
