/*
 * Fills a GuideServices with small callbacks, so the guide can read the window's channel lists and
 * programme data and act on its screens. List and programme questions are answered at once from
 * the main screen and the EPG cache, while video launches and the menu button check run as tasks
 * in the app's main scope. The callbacks keep references to app and home, so both must outlive the
 * returned services.
 */
#include "app/shell/wiring/guide_wiring.h"

#include "app/epg/epg_pipeline.h"
#include "app/foundation/log/logger.h"
#include "app/playback/native_app_communication.h"
#include "app/playback/video_control.h"
#include "app/search/search_list.h"
#include "app/shell/app.h"
#include "app/shell/my_home_page.h"
#include "app/shell/wiring/details_wiring.h"
#include "app/shell/wiring/search_wiring.h"
#include "app/widgets/device_check.h"
#include "glaze/scope.h"
#include "glaze/ui/navigator.h"

namespace korvid::shell {

guide::GuideServices guideServices(App& app, MyHomePage& home)
{
    guide::GuideServices services(app.globals(), app.clock());
    // indexOf takes the stream id before the source, the reverse of this callback's order, and a
    // negative index means the channel is not in the list.
    services.listsChannel = [&home](bool favoritesOnly, const QString& source, qint64 streamId) {
        return home.channelLists().indexOf(favoritesOnly, streamId, source) >= 0;
    };
    services.firstChannel = [&home](bool favoritesOnly) -> std::optional<guide::GuideChannel> {
        const std::vector<ChannelLists::Entry>& list = home.channelLists().getChannelList(favoritesOnly);
        // front() on an empty vector is undefined, so an empty list has to be answered before the
        // entry is read.
        if (list.empty())
            return std::nullopt;
        return guide::GuideChannel{list.front().source, list.front().channel};
    };
    services.channelSlice = [&app, &home](const QString& source, const QString& streamId) {
        std::vector<guide::GuideChannel> rows;
        // The entries are moved from, which leaves them hollow, so this needs getChannelSlice to
        // return a list of its own and not one the channel lists go on using.
        for (ChannelLists::Entry& entry : home.channelLists().getChannelSlice(app.globals(), streamId, source))
            rows.push_back({std::move(entry.source), std::move(entry.channel)});
        return rows;
    };
    services.favoriteCount = [&home] {
        return static_cast<int>(home.channelLists().favoriteChannelList().size());
    };
    services.channelCount = [&home] {
        return static_cast<int>(home.channelLists().completeChannelList().size());
    };
    services.sortedPrograms = [&app](const QString& epgChannelId, qint64 from, qint64 to) {
        return app.epg().cache.getSortedPrograms(epgChannelId, from, to);
    };
    services.launchVideo = [&app](const ExtendedChannelInfo& found) {
        app.startInMainScope(playback::launchVideo(app.playback(), found));
    };
    services.leaveGuide = [&home] {
        home.closeWindowsAndShowVideo();
    };
    services.resizeVideoFull = [&app] {
        if (playback::NativeAppCommunication* naComm = app.naCommModel())
            naComm->resizeVLCFull();
    };
    services.drawersOpen = [&home] {
        return home.drawersOpen();
    };
    services.requestRebuild = [&home] {
        home.guideRebuild(true);
    };
    services.openSearch = [&app, &home] {
        home.setEndDrawerWidget(newSearchList(app, home));
    };
    services.openFavorites = [&app] {
        openFavorites(app);
    };
    services.askMenuButton = [&app](std::function<void(bool)> answer) {
        // The coroutine lambda captures nothing and gets app and the reply as parameters, because
        // parameters live in the coroutine's frame. Captures would live in the lambda object,
        // which is gone once this statement ends, while the wait may still be running.
        app.startInMainScope([](App& window, std::function<void(bool)> reply) -> QCoro::Task<> {
            // The host's answer may come after the window closed: the scope ends the wait then.
            auto asking = glaze::withinScope<bool>(window.scope(),
                                                   util::hasUsableHamburgerButton(window.channel(), window.logger()));
            const bool usable = co_await std::move(asking);
            reply(usable);
        }(app, std::move(answer)));
    };
    services.openStreamDetails = [&app, &home](const QString& source, const XStream& movie) {
        openBrowsePage(app, home, browse::MoviePage{source, movie});
    };
    services.openSeriesDetails = [&app, &home](const QString& source, const XSeriesInfo& series) {
        openBrowsePage(app, home, browse::SeriesPage{source, series});
    };
    return services;
}

}  // namespace korvid::shell
