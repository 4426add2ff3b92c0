#pragma once

#include "app/foundation/globals.h"
#include "app/playback/video_control.h"
#include "tests/playback/playback_window.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace korvid::test {

// Playback's window against a FakeHost with one Xtream source "Panel" (user "user", password "pass") whose live
// category "1" holds a channel with a three-day archive, and helpers to play it and to read what the host got.
class PlayingWindow : public PlaybackWindow {
public:
    static constexpr qint64 kChannelId = 77;

    explicit PlayingWindow(QString baseUrl = QStringLiteral("http://127.0.0.1:9"), bool masterWindow = true,
                           const StoreSeed& beforeStart = {})
        : PlaybackWindow(masterWindow, beforeStart)
    {
        globals.logger().setToastSink([this](const QString& text, int) { toasts << text; });
        Provider provider;
        provider.details.name = QStringLiteral("Panel");
        provider.details.url = std::move(baseUrl);
        provider.details.username = QStringLiteral("user");
        provider.details.password = QStringLiteral("pass");
        globals.pds.insertOrAssign(provider.details.name, provider);
        channel.name = QStringLiteral("News 24");
        channel.streamId = kChannelId;
        channel.epgChannelId = QStringLiteral("news.tv");
        channel.categoryId = QStringLiteral("1");
        channel.tvArchive = 1;
        channel.tvArchiveDuration = 3;
        globals.p.chans[QStringLiteral("Panel")][QStringLiteral("1")] = {channel};
    }

    ProviderDetails source() { return globals.pds.find(QStringLiteral("Panel"))->details; }
    QString liveUrl() { return playback::liveAddress(source(), channel); }

    // Runs work and lets its waits (50 ms before a switch, host round trips) pass.
    void run(QCoro::Task<> task, int ms = 200)
    {
        start(std::move(task));
        settle(clock, ms);
        settle(clock);
    }

    // Runs an operation that answers whether it acted; the answer goes to `acted` once it has come.
    void run(QCoro::Task<bool> task, int ms = 200) { run(keepAnswer(std::move(task)), ms); }
    std::optional<bool> acted;

    // The host reports the switch done, as its player does when the media plays.
    void reportPlaying()
    {
        host.send(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Playing"));
        settle(clock);
    }

    QCoro::Task<> keepAnswer(QCoro::Task<bool> task)
    {
        acted.reset();
        acted = co_await std::move(task);
    }

    void playChannel()
    {
        run(playback::launchVideo(services,
                                  ExtendedChannelInfo{channel, QStringLiteral("Panel"), QStringLiteral("1")}));
        reportPlaying();
        host.clear();
    }

    QStringList sentUrls() const
    {
        QStringList urls;
        for (const auto& call : host.callsOf(QStringLiteral("setMedia")))
            urls << call.arguments[QStringLiteral("URL")].toString();
        return urls;
    }

    XChannel channel;
    QStringList toasts;
};

}  // namespace korvid::test
