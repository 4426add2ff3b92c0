#include "app/playback/multi_view_selection.h"

#include "app/foundation/util/toast.h"
#include "app/playback/player_globals.h"
#include "app/shell/app.h"
#include "app/shell/my_home_page.h"
#include "app/playback/native_app_communication.h"
#include "glaze/ui/drawer_host.h"

namespace korvid::playback {

namespace {

// The multi-view's tile count: a new tile is taken to be the last one.
constexpr int kMultiViewStreamCount = 4;

void announce(QString& current, BroadcastStream<QString>& notifier, const QString& name)
{
    if (current == name)
        return;
    current = name;
    notifier.add(name);
}

}  // namespace

QCoro::Task<> selectForMultiView(shell::App& app, QString name, QString address, MultiViewCaller caller)
{
    PlayerGlobals& player = app.playerGlobals();
    const Logger& log = app.logger();
    const bool replace = player.mvSelectReplace;
    const bool tell = caller == MultiViewCaller::LaunchVideo;
    std::weak_ptr<void> alive = app.aliveToken();
    shell::NativeAppCommunication* comm = app.naCommModel();
    bool done = false;
    if (comm) {
        done = replace ? co_await comm->mvReplaceActive(name, address) : co_await comm->mvAddStream(name, address);
        if (alive.expired())
            co_return;
    }
    if (!done) {
        if (tell)
            util::showToastShort(log, replace ? QStringLiteral("Replace failed") : QStringLiteral("Add failed"));
        co_return;
    }
    if (replace) {
        announce(player.mvReplaced, player.mvReplacedNotifier, name);
    } else {
        announce(player.mvAdded, player.mvAddedNotifier, name);
        co_await comm->mvSetStreamVolume(kMultiViewStreamCount - 1, 0.0);
        if (alive.expired())
            co_return;
    }
    player.mvSelectMode = false;
    player.mvSelectReplace = false;
    shell::MyHomePage* home = app.homePage();
    if (tell) {
        util::showToastShort(
            log, replace ? QStringLiteral("Replaced with %1").arg(name) : QStringLiteral("Added %1").arg(name));
        if (home) {
            home->closeBottomSheet();
            home->closeDrawers();
        }
    } else if (home && home->isEndDrawerOpen()) {
        home->drawers().close();
    }
}

}  // namespace korvid::playback
