#pragma once

#include "app/catalogue/load_progress.h"
#include "app/epg/epg_cache_key.h"
#include "app/epg/epg_pipeline.h"
#include "glaze/guarded_task.h"
#include "tests/epg/test_window.h"
#include "tests/peers/catalogue_generator.h"
#include "tests/peers/playlist_host.h"
#include "tests/support/test_environment.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace korvid::test {

// The window's now in the guide host's tests, in seconds.
inline constexpr qint64 kGuideHostNow = kGuideNowMs / 1000;
// A load-progress event of the guide pass: source name or "all", percent, complete.
using GuideEvent = std::tuple<QString, int, bool>;

// One window's guide pipeline against a local guide host serving /g1.xml, /g2.xml and /g3.xml: eight half-hour
// programmes per channel (ch1.tv..ch3.tv) from an hour before the window's now.
class GuidePassFixture : public testing::Test {
protected:
    // countsStartTime: the program started at the window's now (else its start is unknown).
    explicit GuidePassFixture(bool countsStartTime = false) : _startTime(countsStartTime)
    {
        host.setDocument("/g1.xml", peers::xmltvGuide(3, 8, kGuideHostNow - 3600), "application/xml");
        host.setDocument("/g2.xml", peers::xmltvGuide(3, 8, kGuideHostNow - 3600), "application/xml");
        host.setDocument("/g3.xml", peers::xmltvGuide(3, 8, kGuideHostNow - 3600), "application/xml");
        host.start();
    }

    // A playlist source named after the test, whose channels carry the guide ids <prefix>1.tv..<prefix>3.tv.
    QString addSource(const QString& suffix, const std::string& guidePath, const QString& prefix = QStringLiteral("ch"))
    {
        const QString name =
            QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name()) + u'_' + suffix;
        ProviderDetails details;
        details.name = name;
        details.m3uUrl = QStringLiteral("http://127.0.0.1:9/list.m3u");
        details.epgUrl = guidePath.empty() ? QString() : QString::fromStdString(host.baseUrl() + guidePath);
        globals.pds.insertOrAssign(name, Provider{details});
        for (int i = 1; i <= 3; ++i) {
            XChannel channel;
            channel.name = QStringLiteral("Channel %1").arg(i);
            channel.streamId = i;
            channel.epgChannelId = prefix + QStringLiteral("%1.tv").arg(i);
            globals.p.chans[name][QStringLiteral("1")].push_back(channel);
        }
        runTask(pipeline.chunks.deleteChunkedData(getEpgCacheKey(name)));
        return name;
    }

    // Runs the event loop in real time (the host and the worker answer from their threads) while virtual time moves
    // stepMs at a time.
    bool runUntil(const std::function<bool()>& done, int realMs = 20'000, int stepMs = 10)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < realMs) {
            if (waitUntil(done, 5))
                return true;
            window.advance(stepMs);
        }
        return done();
    }

    void runPass()
    {
        const int before = pipeline.background.passesRun();
        glaze::startGuarded(pipeline.background.loadEpgInBackground(), {});
        ASSERT_TRUE(
            runUntil([&] { return pipeline.background.passesRun() > before && !pipeline.background.running(); }));
    }

    TestWindow window;
    Globals& globals = window.globals;
    ProgressiveUINotifier uiProgress{window.clock, globals.logger()};
    std::vector<GuideEvent> events;

private:
    bool _startTime;

protected:
    EpgPipeline pipeline{globals, uiProgress, _startTime ? std::optional(window.clock.now()) : std::nullopt,
                         [this](const QString& name, int percent, bool complete) {
                             events.emplace_back(name, percent, complete);
                         }};
    peers::PlaylistHost host;
};

}  // namespace korvid::test
