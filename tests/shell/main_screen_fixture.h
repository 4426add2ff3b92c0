#pragma once

#include "app/foundation/globals.h"
#include "app/shell/app.h"
#include "app/shell/my_home_page.h"
#include "tests/shell/recording_web_server.h"
#include "glaze/preferences.h"
#include "tests/support/app_harness.h"
#include "tests/support/window_values.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace korvid::shell::test {

// A window running the real start-up and main screen against a recording host: every call the app sends is
// kept in order, and the host answers the queries the screen makes (window info, playing state, position).
class MainScreenFixture : public testing::Test, public korvid::test::AppHarness {
public:
    QList<glaze::MethodCall> hostCalls;
    bool playing = false;
    qint64 positionMs = 0;
    RecordingLocalWebServer* webServer = nullptr;
    std::function<void(int attempt)> obtainPreferencesStore;
    std::unique_ptr<App> app;

    MainScreenFixture()
    {
        host.setMethodCallHandler([this](const glaze::MethodCall& call, const glaze::MethodResult& result) {
            hostCalls << call;
            if (call.method == u"getWindowInfo")
                result.success(
                    glaze::ValueMap{{QStringLiteral("isMasterWindow"), masterWindow}, {QStringLiteral("windowId"), 7}});
            else if (call.method == u"isPlaying")
                result.success(playing);
            else if (call.method == u"getPosition")
                result.success(positionMs);
            else if (call.method == u"enableMultiView" || call.method == u"disableMultiView")
                result.success(true);
            else
                result.success();
        });
    }

    ~MainScreenFixture() override
    {
        app.reset();
        // What the window left running on the thread pool (a cache clean-up) ends while the clock it was given
        // lives: the next test of the process would otherwise meet it.
        do {
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        } while (QThreadPool::globalInstance()->activeThreadCount() > 0);
    }

    // Puts a value into the process-wide store before the window starts.
    void seed(const QString& key, glaze::Value value) { plugins.preferences().set(key, std::move(value)); }

    void seedSources(const std::vector<ProviderDetails>& sources)
    {
        ProviderRegistry registry;
        for (const ProviderDetails& details : sources)
            registry.insertOrAssign(details.name, Provider{details});
        seed(QStringLiteral("providerDetails"), encodeProviderRegistry(registry));
    }

    // Playlist sources at an address nothing answers.
    void seedSources(const QStringList& names)
    {
        std::vector<ProviderDetails> sources;
        for (const QString& name : names) {
            ProviderDetails details;
            details.name = name;
            details.m3uUrl = QStringLiteral("http://127.0.0.1:9/%1.m3u").arg(name);
            sources.push_back(details);
        }
        seedSources(sources);
    }

    // Runs the event loop in real time (stand-ins answer from their own threads) while virtual time moves.
    bool runUntilReal(const std::function<bool()>& done, int realMs = 30'000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < realMs) {
            if (korvid::test::waitUntil(done, 5))
                return true;
            advance(10);
        }
        return done();
    }

    void launch()
    {
        AppOptions options;
        options.startup.makeWebServer = [this](Globals& globals) {
            auto server = std::make_unique<RecordingLocalWebServer>(globals);
            webServer = server.get();
            return server;
        };
        options.startup.obtainPreferencesStore = obtainPreferencesStore;
        app = std::make_unique<App>(context(), std::move(options));
    }

    // Starts the window and waits until the main screen has run its deferred start-up.
    MyHomePage& launchToMainScreen()
    {
        show();
        launch();
        EXPECT_TRUE(runUntil([this] { return page() && page()->deferredInitializationDone(); }));
        settle();
        return *page();
    }

    void settle() { korvid::test::settle(clock); }

    [[nodiscard]] MyHomePage* page() const { return app ? app->homePage() : nullptr; }

    [[nodiscard]] int callsOf(const QString& method) const
    {
        int n = 0;
        for (const glaze::MethodCall& call : hostCalls)
            n += call.method == method ? 1 : 0;
        return n;
    }

    // A tap of key on the focused widget (or the view), then what it started.
    void tap(Qt::Key key)
    {
        press(key);
        settle();
    }
};

}  // namespace korvid::shell::test
