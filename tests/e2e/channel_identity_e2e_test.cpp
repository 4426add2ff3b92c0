// Two sources that number their channels alike, end to end: the real korvid under a private X server, driven by
// XTEST keys only, with "experimental" on (Left opens the TV guide). Once with two stand-in Xtream panels, once with
// two playlists; the second source's channels have the same stream ids as the first's. The history ends with the
// first source's last channel. Left opens the guide on it; Down walks onto the second source's first channel and on
// to its second, and Return plays that one (screenshot of the guide). The guide again, Up back to the first
// source's second channel, Return plays it. Down opens the live sheet, whose first recent card is the second
// source's channel (screenshot); Return plays it, and the history and the playback state record the second source.
// The sheet opened once more names the second source's channel (screenshot).
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/panel_stand_ins.h"
#include "tests/e2e/playlist_stand_ins.h"
#include "tests/e2e/source_preferences.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace korvid::test::keys;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
const QString kPlaying = QStringLiteral("NativeAppCommunication: the player is playing");

// One channel of the seeded history.
struct Watched {
    QString source;
    qint64 streamId;
    QString name;
};

// The "channel_history_full" value: the channels watched in this order.
QString historyOf(const std::vector<Watched>& watched)
{
    QJsonArray entries;
    qint64 time = 1'700'000'000'001LL;
    for (const Watched& entry : watched) {
        const QJsonObject channel{{QStringLiteral("name"), entry.name},
                                  {QStringLiteral("stream_id"), entry.streamId},
                                  {QStringLiteral("category_id"), QStringLiteral("1")},
                                  {QStringLiteral("stream_icon"), QString()},
                                  {QStringLiteral("epg_channel_id"), QString()},
                                  {QStringLiteral("tv_archive"), 0},
                                  {QStringLiteral("tv_archive_duration"), 0},
                                  {QStringLiteral("link"), QString()}};
        entries.append(QJsonObject{{QStringLiteral("p"), entry.source},
                                   {QStringLiteral("c"), QStringLiteral("1")},
                                   {QStringLiteral("t"), time++},
                                   {QStringLiteral("x"), channel}});
    }
    return korvid::test::compactJson(entries);
}

// The two sources of one run, each with three channels numbered from 1: "<first name> 1".."<first name> 3" of
// `first`, "<second name> 1".. of `second`.
struct TwoSources {
    QString first;
    QString firstName;
    QString second;
    QString secondName;
};

class ChannelIdentityEndToEnd : public korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight> {
protected:
    [[nodiscard]] QString channel(const QString& name, int n) const { return QStringLiteral("%1 %2").arg(name).arg(n); }

    // The preferences of a run: the sources, the history ending with the first source's last channel, the guide.
    static QByteArray preferences(const TwoSources& sources, const QList<QJsonObject>& records)
    {
        return korvid::test::preferencesWith(
            records, {{QStringLiteral("experimental"), true},
                      {QStringLiteral("channel_history_full"),
                       historyOf({{sources.second, 2, QStringLiteral("%1 2").arg(sources.secondName)},
                                  {sources.first, 3, QStringLiteral("%1 3").arg(sources.firstName)}})}});
    }

    [[nodiscard]] qsizetype launches(const QString& name) const
    {
        return korvid.out().count(QStringLiteral("launchVideo: %1\n").arg(name));
    }
    // Return on the channel `name`, which has the keys: true once korvid launched it and then said once more that
    // the player plays.
    [[nodiscard]] bool playsOnReturn(const QString& name)
    {
        const qsizetype launchedBefore = launches(name);
        const qsizetype playingBefore = korvid.out().count(kPlaying);
        korvid.tap(kReturn);
        return korvid.waitForMoreOf(QStringLiteral("launchVideo: %1\n").arg(name), launchedBefore, 30000) &&
               korvid.waitForMoreOf(kPlaying, playingBefore, 60000);
    }
    // korvid saves its preferences a little after a change, later still on a loaded machine: true once `holds`
    // accepts what the file below `home` says.
    [[nodiscard]] static bool storedSoon(const QString& home, const std::function<bool(const QString& path)>& holds)
    {
        const QString path = korvid::test::KorvidSession::preferencesPath(home);
        return korvid::test::waitUntil([&] { return holds(path); }, 30000);
    }
    [[nodiscard]] static QString storedText(const QString& path, const QString& key)
    {
        return korvid::test::storedValue(path, key).toString();
    }
    void shoot(xcb_window_t window, const QString& name)
    {
        QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
        korvid.grabSettled(window).save(QStringLiteral(E2E_ARTIFACT_DIR "/") + name);
    }

    // The walk described at the top; `prefix` names the screenshots.
    void walk(xcb_window_t window, const TwoSources& sources, const QString& prefix, const QString& home)
    {
        const QString secondTwo = channel(sources.secondName, 2);
        const QString firstTwo = channel(sources.firstName, 2);

        // The guide opens on the first source's last channel; Down onto the second source's first, then its second.
        korvid.tap(kLeft);
        korvid.pause(2000);
        korvid.tap(kDown);
        korvid.pause(700);
        korvid.tap(kDown);
        korvid.pause(700);
        shoot(window, prefix + QStringLiteral("_guide_on_second_source.png"));
        ASSERT_TRUE(playsOnReturn(secondTwo)) << korvid.log();
        EXPECT_TRUE(storedSoon(home, [&](const QString& path) {
            return storedText(path, QStringLiteral("current_provider_name")) == sources.second;
        })) << "the second source is not the current one";

        // The guide again, on the channel played: Up three rows to the first source's second channel, Return.
        korvid.pause(1500);
        korvid.tap(kLeft);
        korvid.pause(1500);
        korvid.taps(kUp, 3, 700);
        ASSERT_TRUE(playsOnReturn(firstTwo)) << korvid.log();
        korvid.pause(1500);

        // The live sheet: its first recent card is the second source's channel 2.
        korvid.tap(kDown);
        ASSERT_TRUE(korvid.waitForLog(QStringLiteral("openBottomSheet(fullSize: true)"), 30000)) << korvid.log();
        korvid.pause(1000);
        shoot(window, prefix + QStringLiteral("_sheet_recent_cards.png"));
        ASSERT_TRUE(playsOnReturn(secondTwo)) << korvid.log();

        // The history and the playback state record the second source, once korvid has saved them.
        const auto lastWatched = [](const QString& path) {
            const QJsonArray history = korvid::test::storedList(path, QStringLiteral("channel_history_full"));
            return history.isEmpty() ? QJsonObject() : history.last().toObject();
        };
        const auto playbackState = [](const QString& path) {
            return QJsonDocument::fromJson(storedText(path, QStringLiteral("playback_state")).toUtf8()).object();
        };
        EXPECT_TRUE(storedSoon(
            home,
            [&](const QString& path) {
                const QJsonObject last = lastWatched(path);
                return last.value(QStringLiteral("p")).toString() == sources.second &&
                       last.value(QStringLiteral("x")).toObject().value(QStringLiteral("name")).toString() == secondTwo;
            }))
            << "the history does not end with " << secondTwo.toStdString() << " of the second source";
        EXPECT_TRUE(storedSoon(home, [&](const QString& path) {
            return playbackState(path).value(QStringLiteral("providerName")).toString() == sources.second;
        })) << "the playback state does not name the second source";
        EXPECT_TRUE(storedSoon(home, [&](const QString& path) {
            return storedText(path, QStringLiteral("current_provider_name")) == sources.second;
        })) << "the second source is not the current one";

        // The sheet names the channel playing.
        korvid.tap(kDown);
        ASSERT_TRUE(korvid.waitForMoreOf(QStringLiteral("openBottomSheet(fullSize: true)"), 1, 30000)) << korvid.log();
        korvid.pause(1000);
        shoot(window, prefix + QStringLiteral("_sheet_after_card.png"));
    }
};

TEST_F(ChannelIdentityEndToEnd, TwoPanelsKeepTheirOwnChannels)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-identity-panels");
    korvid::peers::XtreamPanelOptions options;
    options.sizes.channels = 3;
    options.sizes.categories = 1;
    korvid::test::guideAroundNow(options, 1, 12);
    korvid::test::PanelStandIns peers(home, options);
    korvid::peers::XtreamPanelOptions secondOptions = peers.panel.options();
    secondOptions.sizes.channelName = "Other";
    korvid::peers::XtreamPanel second(secondOptions);
    const QString secondUrl = QString::fromStdString(second.start());
    QJsonObject secondRecord = korvid::test::xtreamSource(QStringLiteral("Second"), secondUrl, false);
    secondRecord[QStringLiteral("epg")] = true;
    const TwoSources sources{QStringLiteral("Panel"), QStringLiteral("Channel"), QStringLiteral("Second"),
                             QStringLiteral("Other")};

    const std::optional<xcb_window_t> window =
        korvid.startOnMainScreen(home, preferences(sources, {peers.source(false, true), secondRecord}));
    ASSERT_TRUE(window) << korvid.log();
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("[EpgCache] Refreshed cache:"), 60000)) << korvid.log();
    korvid.pause(1000);

    const auto askedFor = [](const korvid::peers::XtreamPanel& panel, const std::string& id) {
        const std::vector<korvid::peers::PeerRequest> requests = panel.requests();
        return std::count_if(requests.begin(), requests.end(), [&](const korvid::peers::PeerRequest& request) {
            return request.path.rfind("/live/", 0) == 0 && request.path.find("/" + id + ".") != std::string::npos;
        });
    };
    walk(*window, sources, QStringLiteral("identity_panels"), home);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(askedFor(second, "2"), 2) << "the second panel plays its channel 2 from the guide and the card";
    EXPECT_EQ(askedFor(peers.panel, "2"), 1) << "the first panel plays only its own channel 2";
    EXPECT_TRUE(korvid.out().contains(QStringLiteral("TV guide: Other 1, programme 0:"))) << korvid.log();
    EXPECT_TRUE(korvid.out().contains(QStringLiteral("TV guide: Other 2, programme 0:"))) << korvid.log();
    korvid.stop();
}

TEST_F(ChannelIdentityEndToEnd, TwoPlaylistsKeepTheirOwnChannels)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-identity-playlists");
    korvid::test::PlaylistStandIns peers(home);
    const auto playlist = [&](const QString& name) {
        std::vector<korvid::test::PlaylistChannel> channels;
        for (int i = 1; i <= 3; ++i)
            channels.push_back({QStringLiteral("%1 %2").arg(name).arg(i), peers.originUrl + "/live.ts"});
        return korvid::test::livePlaylist(channels);
    };
    peers.host.setDocument("/lists/alpha.m3u", playlist(QStringLiteral("Alpha")));
    peers.host.setDocument("/lists/beta.m3u", playlist(QStringLiteral("Beta")));
    const TwoSources sources{QStringLiteral("Playlist A"), QStringLiteral("Alpha"), QStringLiteral("Playlist B"),
                             QStringLiteral("Beta")};

    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(
        home, preferences(sources, {korvid::test::playlistSource(sources.first, peers.hostUrl("/lists/alpha.m3u")),
                                    korvid::test::playlistSource(sources.second, peers.hostUrl("/lists/beta.m3u"))}));
    ASSERT_TRUE(window) << korvid.log();
    korvid.pause(1500);
    walk(*window, sources, QStringLiteral("identity_playlists"), home);
    korvid.stop();
}

}  // namespace
