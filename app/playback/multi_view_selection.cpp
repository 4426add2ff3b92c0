/*
 * Sends the picked stream to the multi-view, either replacing the active tile or adding a new one,
 * and waits for the outcome. On success it updates the player's shared state and notifiers, leaves
 * select mode and closes the drawers; on failure that state stays untouched.
 */
#include "app/playback/multi_view_selection.h"

#include "app/foundation/util/toast.h"
#include "app/playback/player_globals.h"
#include "app/playback/native_app_communication.h"
#include "app/playback/playback_services.h"
#include "glaze/scope.h"

namespace korvid::playback {

namespace {

// The multi-view's tile count: a new tile is taken to be the last one.
constexpr int kMultiViewStreamCount = 4;

// The same name twice in a row notifies once.
void announce(QString& current, BroadcastStream<QString>& notifier, const QString& name)
{
    if (current == name)
        return;
    current = name;
    notifier.add(name);
}

}  // namespace

QCoro::Task<> selectForMultiView(PlaybackServices& window, QString name, QString address, MultiViewCaller caller)
{
    PlayerGlobals& player = window.player;
    const Logger& log = window.logger;
    // Read once before the waits, so the request, the notifier and the toast follow one mode even
    // if the flag changes meanwhile.
    const bool replace = player.mvSelectReplace;
    const bool tell = caller == MultiViewCaller::LaunchVideo;
    NativeAppCommunication* comm = window.channelClient();
    bool done = false;
    if (comm) {
        // One co_await per statement: GCC 12 mishandles the temporaries of a co_await inside ?:.
        if (replace) {
            auto replacing = glaze::withinScope(window.scope, comm->mvReplaceActive(name, address));
            done = co_await std::move(replacing);
        } else {
            auto adding = glaze::withinScope(window.scope, comm->mvAddStream(name, address));
            done = co_await std::move(adding);
        }
    }
    // A missing channel client and a refused request end alike here, and select mode stays on for
    // another pick.
    if (!done) {
        if (tell)
            util::showToastShort(log, replace ? QStringLiteral("Replace failed") : QStringLiteral("Add failed"));
        co_return;
    }
    if (replace) {
        announce(player.mvReplaced, player.mvReplacedNotifier, name);
    } else {
        announce(player.mvAdded, player.mvAddedNotifier, name);
        // Tiles count from 0, so the last of 4 is index 3; the new tile starts muted.
        auto muting = glaze::withinScope(window.scope, comm->mvSetStreamVolume(kMultiViewStreamCount - 1, 0.0));
        co_await std::move(muting);
    }
    player.mvSelectMode = false;
    player.mvSelectReplace = false;
    const std::optional<MainScreenCalls> screen = window.mainScreen();
    if (tell) {
        util::showToastShort(
            log, replace ? QStringLiteral("Replaced with %1").arg(name) : QStringLiteral("Added %1").arg(name));
        if (screen)
            screen->closeSheetAndDrawers();
    } else if (screen) {
        screen->closeEndDrawer();
    }
}

}  // namespace korvid::playback
