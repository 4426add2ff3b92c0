/*
 * Builds the callbacks through which the channel client reaches the window's App; each captures
 * the App by reference, so the App must outlive the returned hooks.
 */
#include "app/playback/native_hooks.h"

#include "app/foundation/globals.h"
#include "app/shell/app.h"
#include "app/shell/keep_awake_controller.h"
#include "app/shell/my_home_page.h"

namespace korvid::playback {

shell::NativeAppCommunication::Hooks nativeHooks(shell::App& app)
{
    shell::NativeAppCommunication::Hooks hooks;
    hooks.dismissStartupScreen = [&app] {
        app.dismissStartupScreenOnPlayback();
    };
    hooks.releaseKeepAwake = [&app]() -> QCoro::Task<> {
        if (shell::MyHomePage* home = app.homePage(); home && home->keepAwake())
            home->keepAwake()->release();
        co_return;
    };
    // The client and the current stream are looked up at call time, so a title goes out only if
    // both exist at that moment.
    hooks.requestCurrentMediaTitle = [&app] {
        Globals& globals = app.globals();
        if (shell::NativeAppCommunication* comm = app.naCommModel(); comm && globals.currentStream)
            comm->setMediaTitle(globals.currentStream->name);
    };
    return hooks;
}

}  // namespace korvid::playback
