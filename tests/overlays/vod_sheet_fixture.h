#pragma once

#include "app/overlays/bottom_sheet/vod_bottom_sheet.h"
#include "app/overlays/bottom_sheet/vod_progress_bar.h"
#include "app/overlays/bottom_sheet/vod_transport.h"
#include "app/playback/local_vod_proxy.h"
#include "app/playback/native_app_communication.h"
#include "app/playback/player_globals.h"
#include "app/shell/wiring/vod_player_wiring.h"
#include "glaze/linked_messenger.h"
#include "glaze/method_channel.h"
#include "tests/overlays/sheet_fixture.h"
#include "tests/support/fake_host.h"

#include <QTest>

#include <memory>
#include <optional>

namespace korvid::overlays::test {

// The local VOD proxy as the sheet reads it: one scripted snapshot for one media id.
class ScriptedProxy : public playback::LocalVodProxy {
public:
    QString mediaId = QStringLiteral("media-1");
    std::optional<LocalProxyCacheSnapshot> snapshot;

    QCoro::Task<std::optional<playback::LocalProxyDescriptor>> prepareForPlayback(OrderedMap<QString, QString>, QString,
                                                                                  QString, qint64) override
    {
        co_return std::nullopt;
    }
    void releaseMedia(const QString&) override {}
    std::optional<LocalProxyCacheSnapshot> cacheSnapshotFor(const QString& id) const override
    {
        return id == mediaId ? snapshot : std::nullopt;
    }
};

// The VOD sheet of a movie on a window whose channel client talks to a FakeHost: the host answers the position and
// duration set here, and records every command. Plex and the series prompt are recording stand-ins.
class VodSheetFixture : public SheetFixture {
public:
    playback::PlayerGlobals player;
    glaze::LinkedMessengers pipe;
    korvid::test::FakeHost hostEnd{pipe.host(), playback::nativeChannelName()};
    glaze::MethodChannel appChannel{pipe.app(), playback::nativeChannelName()};
    std::unique_ptr<playback::NativeAppCommunication> comm;
    ScriptedProxy proxy;

    qint64 hostPositionMs = 0;
    qint64 hostDurationMs = 0;
    bool plexItem = false;
    std::vector<bool> plexPrompts;
    int seriesPrompts = 0;

    void SetUp() override
    {
        SheetFixture::SetUp();
        comm = std::make_unique<playback::NativeAppCommunication>(appChannel, window.clock, globals, player, indicator);
        comm->setLocalVodProxy(&proxy);
        hostEnd.respond(QStringLiteral("getPosition"), [this](const glaze::MethodCall&) {
            return glaze::MethodReply{glaze::MethodReply::Kind::Success, hostPositionMs, {}, {}, {}};
        });
        hostEnd.respond(QStringLiteral("getDuration"), [this](const glaze::MethodCall&) {
            return glaze::MethodReply{glaze::MethodReply::Kind::Success, hostDurationMs, {}, {}, {}};
        });
        host = std::make_unique<MyBottomSheet>(*sheetHost, page, vodServices());
    }

    void TearDown() override
    {
        SheetFixture::TearDown();
        comm.reset();
    }

    SheetServices vodServices()
    {
        SheetServices s = services();
        s.isPlaying = [this] {
            return comm->isPlaying();
        };
        s.playPause = [this] {
            comm->playPause();
        };
        s.vodPlayer = shell::vodPlayer([this] { return comm.get(); }, player, [this] { ++seriesPrompts; });
        s.vodPlayer.isPlexItemPlaying = [this] {
            return plexItem;
        };
        s.vodPlayer.showPlexNextEpisodeDialog = [this](bool note) {
            plexPrompts.push_back(note);
        };
        return s;
    }

    // The player's state as the host reports it: "Playing", "Paused" or "Stopped".
    void playerState(const QString& state)
    {
        hostEnd.send(QStringLiteral("mediaPlayerStateChanged"), state);
        settle();
    }

    // Opens the sheet of a movie that lasts durationMs and stands at positionMs, once its first poll has landed.
    VODBottomSheetState* openMovie(qint64 durationMs, qint64 positionMs)
    {
        hostDurationMs = durationMs;
        hostPositionMs = positionMs;
        globals.currentUrl = QStringLiteral("http://127.0.0.1:9/movie/u/p/5.mp4");
        globals.currentLiveStream = false;
        XStream movie;
        movie.name = QStringLiteral("A Movie");
        movie.streamType = QStringLiteral("movie");
        globals.currentStream = movie;
        auto* sheet = qobject_cast<VODBottomSheetState*>(open(false));
        EXPECT_NE(sheet, nullptr);
        EXPECT_TRUE(
            window.runUntil([sheet] { return sheet && sheet->focusedIndex() == VodControlRow::PlayPause; }, 1000));
        settle();
        return sheet;
    }

    // The seeks the host received, in order.
    [[nodiscard]] std::vector<qint64> hostSeeks() const
    {
        std::vector<qint64> targets;
        for (const glaze::MethodCall& call : hostEnd.callsOf(QStringLiteral("seekTo")))
            targets.push_back(call.arguments[QStringLiteral("positionMs")].toInt(-1));
        return targets;
    }

    [[nodiscard]] int hostCalls(const QString& method) const
    {
        return static_cast<int>(hostEnd.callsOf(method).size());
    }

    // Moves virtual time and lets the answers it started arrive.
    void advanceAndSettle(qint64 ms)
    {
        window.advance(ms);
        settle();
    }
};

}  // namespace korvid::overlays::test
