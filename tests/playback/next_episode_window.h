#pragma once

#include "app/caches/http_cache.h"
#include "app/foundation/globals.h"
#include "app/playback/next_episode_dialog.h"
#include "app/playback/next_episode_flow_state.h"
#include "app/playback/series_helper.h"
#include "app/playback/video_control.h"
#include "glaze/ui/navigator.h"
#include "tests/peers/xtream_panel.h"
#include "tests/playback/playback_window.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace korvid::test {

using playback::NextEpisodeDialog;
using playback::series_helper::NextEpisodeOffer;

struct Episode {
    int season;
    int number;
    std::string title;
    std::string id;
};

// A get_series_info reply holding the episodes, grouped by their stored season in order of appearance.
inline std::string seriesInfoBody(const std::string& seriesId, const std::vector<Episode>& episodes,
                                  const std::string& cover = {})
{
    Json reply = {{"seasons", Json::array()},
                  {"info",
                   {{"name", "Show"},
                    {"series_id", seriesId},
                    {"cover", cover},
                    {"plot", "Plot"},
                    {"category_id", "7"},
                    {"backdrop_path", Json::array()}}},
                  {"episodes", Json::object()}};
    for (const Episode& e : episodes) {
        Json& list = reply["episodes"][std::to_string(e.season)];
        list.push_back({{"id", e.id},
                        {"episode_num", e.number},
                        {"title", e.title},
                        {"container_extension", "mkv"},
                        {"info", {{"duration_secs", 2700}, {"rating", 7}, {"rating_5based", 3}}},
                        {"custom_sid", ""},
                        {"added", "1700000000"},
                        {"season", e.season},
                        {"direct_source", ""}});
    }
    return reply.dump();
}

// Seasons of the given lengths, titled "Chapter <s>.<e>", ids "<series><s><ee>".
inline std::vector<Episode> seasons(const std::string& seriesId, std::initializer_list<std::pair<int, int>> lengths)
{
    std::vector<Episode> out;
    for (const auto& [season, count] : lengths) {
        for (int e = 1; e <= count; ++e)
            out.push_back({season, e, "Chapter " + std::to_string(season) + "." + std::to_string(e),
                           seriesId + std::to_string(season) + (e < 10 ? "0" : "") + std::to_string(e)});
    }
    return out;
}

// Playback's window (host end: a FakeHost) with the stand-in panel registered as the source "Panel", and the steps
// of the next-episode flow as a user and the player take them.
class NextEpisodeWindow : public PlaybackWindow {
public:
    NextEpisodeWindow()
    {
        panelUrl = QString::fromStdString(panel.start());
        globals.logger().setToastSink([this](const QString& text, int) { toasts << text; });
        Provider provider;
        provider.details.name = QStringLiteral("Panel");
        provider.details.url = panelUrl;
        provider.details.username = QStringLiteral("user");
        provider.details.password = QStringLiteral("pass");
        globals.pds.insertOrAssign(provider.details.name, provider);
        show();
    }
    ~NextEpisodeWindow() override { panel.stop(); }

    playback::NextEpisodeFlowState& flow() { return playback::NextEpisodeFlowState::of(&view); }

    void serve(const std::string& body)
    {
        peers::PeerFaults faults;
        faults.body = body;
        panel.setFaults("get_series_info", faults);
    }

    // Lets queued work, pool threads and the panel answer, without moving the virtual clock.
    bool pumpUntil(const std::function<bool()>& done, int stepMs = 0)
    {
        QElapsedTimer waited;
        waited.start();
        while (!done()) {
            if (waited.elapsed() > 10'000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            clock.advance(stepMs);
        }
        return true;
    }
    // Runs a task to its end, moving virtual time in small steps for its timers.
    void run(QCoro::Task<> task)
    {
        bool done = false;
        start([](QCoro::Task<> inner, bool& flag) -> QCoro::Task<> {
            co_await std::move(inner);
            flag = true;
        }(std::move(task), done));
        ASSERT_TRUE(pumpUntil([&] { return done; }, 20));
        settle(clock);
    }

    // Starts episode (season, number) of the series the way the browser does, and lets the host take it.
    void playEpisode(const QString& seriesId, int season, int number, const QString& streamId = QStringLiteral("9"))
    {
        XStream item;
        item.name =
            QStringLiteral("Show S%1E%2").arg(season, 2, 10, QLatin1Char('0')).arg(number, 2, 10, QLatin1Char('0'));
        item.streamType = QStringLiteral("series");
        item.streamId = streamId;
        item.seriesId = seriesId;
        item.seriesName = QStringLiteral("Show");
        item.seriesYear = QStringLiteral("2020");
        item.containerExtension = QStringLiteral("mkv");
        run(playback::launchVideoStream(services, StreamLaunch{item, QStringLiteral("Panel")}));
        mediaTaken();
    }
    void playMovie()
    {
        XStream item;
        item.name = QStringLiteral("Heat (1995)");
        item.streamType = QStringLiteral("movie");
        item.streamId = QStringLiteral("6");
        item.containerExtension = QStringLiteral("mp4");
        run(playback::launchVideoStream(services, StreamLaunch{item, QStringLiteral("Panel")}));
        mediaTaken();
    }
    // The host reports the switch, so the next setMedia goes out at once.
    void mediaTaken()
    {
        host.send(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Buffering"));
        settle(clock);
    }

    // Asks for the offer and waits until the search has ended, with or without a dialog.
    NextEpisodeDialog* offer(NextEpisodeOffer options = {})
    {
        playback::series_helper::showNextEpisodeDialogIfSeries(services, options);
        EXPECT_TRUE(pumpUntil([&] { return dialog() || !flow().dialogShowing; }));
        if (NextEpisodeDialog* shown = dialog()) {
            QObject::connect(shown, &NextEpisodeDialog::closed, shown,
                             [this](const QString& result, bool) { results << result; });
        }
        return dialog();
    }
    // The dialogs on the window's route stack (a closed one may linger until its deferred deletion).
    std::vector<NextEpisodeDialog*> openDialogs()
    {
        std::vector<NextEpisodeDialog*> open;
        for (const glaze::Route* route : kit().navigator().routes()) {
            if (auto* shown = qobject_cast<NextEpisodeDialog*>(route->widget()); shown && !route->isFinished())
                open.push_back(shown);
        }
        return open;
    }
    NextEpisodeDialog* dialog() { return openDialogs().empty() ? nullptr : openDialogs().back(); }
    int dialogCount() { return static_cast<int>(openDialogs().size()); }
    QStringList dialogTexts()
    {
        QStringList texts;
        if (NextEpisodeDialog* shown = dialog()) {
            for (const QLabel* label : shown->findChildren<QLabel*>())
                texts << label->text();
        }
        return texts;
    }
    // Presses a key on the dialog as the window delivers it: to the focused button.
    void pressOnDialog(Qt::Key key)
    {
        NextEpisodeDialog* shown = dialog();
        ASSERT_NE(shown, nullptr);
        QWidget* target = shown->playNowButton()->hasFocus()  ? shown->playNowButton()
                          : shown->cancelButton()->hasFocus() ? shown->cancelButton()
                                                              : static_cast<QWidget*>(shown);
        QTest::keyClick(target, key);
        settle(clock);
    }
    // One virtual second after another, letting each tick's work run.
    void tick(int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            settle(clock, 1000);
    }

    QStringList sentUrls() const
    {
        QStringList urls;
        for (const auto& call : host.callsOf(QStringLiteral("setMedia")))
            urls << call.arguments[QStringLiteral("URL")].toString();
        return urls;
    }
    QString episodeUrl(const QString& id) const
    {
        return panelUrl + QStringLiteral("/series/user/pass/") + id + QStringLiteral(".mkv");
    }
    std::size_t seriesInfoRequests() const { return panel.countRequests("get_series_info"); }

    peers::XtreamPanel panel;
    QString panelUrl;
    QStringList toasts;
    QStringList results;  // how the dialogs offered closed, in order
};

}  // namespace korvid::test
