/*
 * Connects the multi-view overlay to the shared selection values, the host's tile calls and the
 * main screen. Each tile call is wrapped as a request and goes through ask, which finds the
 * channel client, runs the request in the app's main scope and passes the result to the reply.
 * Calls with no interest in the result use send, which is ask with an empty reply.
 */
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
    // The pointers are matched by position, so their order must follow the selection type's own.
    // They point into the player globals, so the overlay and playback see each other's changes.
    services.selection = {&player.mvSelectMode, &player.mvSelectReplace, &player.mvAdded,
                          &player.mvReplaced,   &player.mvAddedNotifier, &player.mvReplacedNotifier};
    // A window without its channel client sends nothing. The reply, when there is one, gets the host's answer.
    using Request = std::function<QCoro::Task<bool>(NativeAppCommunication&)>;
    const auto ask = [&app](Request call, overlays::HostReply reply) {
        // The client is looked up for each call, not once when the services are built. Without one
        // the reply is not called at all, not even with false, so a caller must not depend on it
        // to finish its work.
        if (NativeAppCommunication* naComm = app.naCommModel())
            app.startInMainScope(
                [](NativeAppCommunication* comm, Request request, overlays::HostReply answer) -> QCoro::Task<> {
                    // The request is a parameter and so stays in the coroutine's frame, alive
                    // until the host has answered.
                    const bool done = co_await request(*comm);
                    if (answer)
                        answer(done);
                }(naComm, std::move(call), std::move(reply)));
    };
    const auto send = [ask](Request call) {
        ask(std::move(call), {});
    };
    overlays::MultiViewHostCalls& host = services.host;
    host.enableMultiView = [send] {
        send([](NativeAppCommunication& c) { return c.enableMultiView(); });
    };
    host.mvSetActiveIndex = [send](int index) {
        // The index is captured by value because the request outlives this call; a reference to
        // the parameter would dangle once the lambda returns.
        send([index](NativeAppCommunication& c) { return c.mvSetActiveIndex(index); });
    };
    host.mvSwapTiles = [ask](int from, int to, overlays::HostReply reply) {
        ask([from, to](NativeAppCommunication& c) { return c.mvSwapTiles(from, to); }, std::move(reply));
    };
    host.mvRemoveActive = [ask](overlays::HostReply reply) {
        ask([](NativeAppCommunication& c) { return c.mvRemoveActive(); }, std::move(reply));
    };
    host.mvEnterFullscreen = [ask](overlays::HostReply reply) {
        ask([](NativeAppCommunication& c) { return c.mvEnterFullscreen(); }, std::move(reply));
    };
    host.mvExitFullscreen = [ask](overlays::HostReply reply) {
        ask([](NativeAppCommunication& c) { return c.mvExitFullscreen(); }, std::move(reply));
    };
    host.mvTogglePlayPause = [ask](overlays::HostReply reply) {
        ask([](NativeAppCommunication& c) { return c.mvTogglePlayPause(); }, std::move(reply));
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
