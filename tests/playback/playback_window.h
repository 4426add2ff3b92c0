#pragma once

#include "app/playback/native_app_communication.h"
#include "app/playback/playback_services.h"
#include "app/playback/series_helper.h"
#include "app/widgets/image_loader.h"
#include "glaze/scope.h"
#include "glaze/ui/navigator.h"
#include "tests/playback/player_fixture.h"
#include "tests/support/window_harness.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace korvid::test {

// Playback's window as a test builds it: the harness's view, virtual clock, UI kit with a home page and image loader,
// the window's values and its channel client against a FakeHost, and the PlaybackServices over them, without a main
// screen. Work started through the services that fails fails the test.
class PlaybackWindow : public WindowHarness, public PlayerWindowState {
public:
    explicit PlaybackWindow(bool masterWindow = true, const StoreSeed& seed = {})
        : PlayerWindowState(clock, seed),
          services(globals, player, globals.logger(), scope->clock(), indicator, &view, scope)
    {
        // The page under the routes playback opens, as the window's main app is.
        kit().navigator().setHome(new QWidget(&view));
        _imageLoader = widgets::ImageLoader::install(&view, globals.logger(), clock);
        services.isMasterWindow = [masterWindow] {
            return masterWindow;
        };
        services.channelClient = [this] {
            return &comm;
        };
        services.start = [](QCoro::Task<> task) {
            start(std::move(task));
        };
        services.mainScreen = [] {
            return std::optional<playback::MainScreenCalls>();
        };
        // The parts of the window's wiring of its channel client that playback relies on.
        indicator.setPositionQuery(
            [client = QPointer<playback::NativeAppCommunication>(&comm)]() -> QCoro::Task<std::optional<qint64>> {
                if (!client)
                    co_return std::nullopt;
                co_return co_await client->getPosition();
            });
        globals.playerIsPlaying = [this] {
            return comm.isPlaying();
        };
        playback::NativeAppCommunication::WindowServices window;
        window.endOfSeriesItem = [this] {
            playback::series_helper::showNextEpisodeDialogIfSeries(services);
        };
        comm.setWindowServices(std::move(window));
    }
    // Routes still open go while the values they refer to are alive.
    ~PlaybackWindow() override
    {
        scope->end();
        kit().navigator().popAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // It copies the window's logger.
        delete _imageLoader.data();
    }

    // Ends as the window goes.
    std::shared_ptr<glaze::Scope> scope = std::make_shared<glaze::Scope>(clock);
    playback::PlaybackServices services;

private:
    QPointer<widgets::ImageLoader> _imageLoader;  // owned by the view
};

}  // namespace korvid::test
