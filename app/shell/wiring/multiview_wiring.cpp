#include "app/shell/wiring/multiview_wiring.h"

#include "app/foundation/log/logger.h"
#include "app/playback/native_app_communication.h"
#include "app/playback/player_globals.h"
#include "app/shell/app.h"
#include "app/shell/my_home_page.h"

namespace korvid::shell {

using playback::NativeAppCommunication;

overlays::MultiViewServices multiViewServices(App& app, MyHomePage& home)
{
    overlays::MultiViewServices services;
    services.clock = &app.clock();
    services.logger = &app.logger();
    services.globals = &app.multiViewGlobals();
    playback::PlayerGlobals& player = app.playerGlobals();
    services.selection = {&player.mvSelectMode, &player.mvSelectReplace, &player.mvAdded,
                          &player.mvReplaced,   &player.mvAddedNotifier, &player.mvReplacedNotifier};
    // Each call goes out without waiting; a window without its channel client sends nothing.
    const auto send = [&app](std::function<QCoro::Task<bool>(NativeAppCommunication&)> call) {
        if (NativeAppCommunication* naComm = app.naCommModel())
            app.startInMainScope([](NativeAppCommunication* comm, auto request) -> QCoro::Task<> {
                co_await request(*comm);
            }(naComm, std::move(call)));
    };
    overlays::MultiViewHostCalls& host = services.host;
    host.enableMultiView = [send] {
        send([](NativeAppCommunication& c) { return c.enableMultiView(); });
    };
    host.disableMultiView = [send] {
        send([](NativeAppCommunication& c) { return c.disableMultiView(); });
    };
    host.mvSetActiveIndex = [send](int index) {
        send([index](NativeAppCommunication& c) { return c.mvSetActiveIndex(index); });
    };
    host.mvSwapTiles = [send](int from, int to) {
        send([from, to](NativeAppCommunication& c) { return c.mvSwapTiles(from, to); });
    };
    host.mvRemoveActive = [send] {
        send([](NativeAppCommunication& c) { return c.mvRemoveActive(); });
    };
    host.mvEnterFullscreen = [send] {
        send([](NativeAppCommunication& c) { return c.mvEnterFullscreen(); });
    };
    host.mvExitFullscreen = [send] {
        send([](NativeAppCommunication& c) { return c.mvExitFullscreen(); });
    };
    services.handleLeftArrow = [&app, &home] {
        app.startInMainScope(home.handleLeftArrow());
    };
    services.openBottomSheet = [&home] {
        home.openBottomSheet(true, true);
    };
    services.disableMultiViewMode = [&home] {
        home.disableMultiViewMode();
    };
    return services;
}

}  // namespace korvid::shell
