#pragma once

#include "glaze/linked_messenger.h"
#include "glaze/method_channel.h"
#include "host/player/mac_player_bridge.h"

#include <QWidget>

namespace korvid::bench {

// A 1280x720 window whose video view the host's player bridge draws into, and the app's end of its channel: what
// the player benches drive, as a window of the program has them. Shown on construction.
struct PlayerBenchWindow {
    PlayerBenchWindow() : videoHost(makeVideoHost(window)), bridge(setupFor(messengers, videoHost)) { window.show(); }

    QWidget window;
    QWidget* videoHost;
    glaze::LinkedMessengers messengers;
    host::MacPlayerBridge bridge;
    glaze::MethodChannel app{messengers.app(), QStringLiteral("org.korvid.player/communicate")};

private:
    static QWidget* makeVideoHost(QWidget& window)
    {
        window.resize(1280, 720);
        auto* host = new QWidget(&window);
        host->setGeometry(window.rect());
        return host;
    }
    static host::PlayerBridgeSetup setupFor(glaze::LinkedMessengers& messengers, QWidget* videoHost)
    {
        return host::PlayerBridgeSetup{&messengers.host(), videoHost, true, nullptr, nullptr};
    }
};

// Plays url through a PlayerBenchWindow's bridge and its video view until playSeconds after setMedia (or, with
// playSeconds 0, until the first frame was painted): when it reported "Playing" and painted its first frame, in
// seconds after setMedia. False when playback failed or nothing came within 60 s.
bool runPlayerBench(PlayerBenchWindow& player, const QString& url, int networkCacheMs, double playSeconds,
                    double* playingSeconds, double* firstFrameSeconds);

}  // namespace korvid::bench
