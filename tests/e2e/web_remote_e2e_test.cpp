// A user opens the web access panel by keys only and a phone on the network signs in with what it shows: the real
// korvid under a private X server with one Xtream source at the local stand-in panel. Right opens the menu and
// its "Web Provision" row the panel (screenshot); the code is read from the panel's QR code as a camera would, and a
// remote "back" sent with it to the window's server on 127.0.0.1 closes the panel on the TV (screenshot), and a
// remote "right" then opens the menu (screenshot). Then the pages themselves, in Debian's chromium driven by
// tests/browser/web_remote.mjs: sign-in with the code, a source, a category (where a channel named as markup shows
// as text and runs nothing), a search, a channel played on the TV and remote keys that open and close its menu
// (screenshots); skipped where chromium, node or the driver is missing. Meanwhile the TV's own browser, opened by
// keys, shows that channel's name as its characters: they are read back from the screen (tesseract). A refresh sent
// from a phone while the panel is down, followed by a start still without the panel, shows the source's lists as the
// last good download left them (screenshot); one while the panel lists a channel more shows that channel in the TV's
// list (screenshot).
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/panel_stand_ins.h"
#include "tests/e2e/screen_text.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/catalogue_generator.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTcpSocket>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace korvid::test::keys;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 900;
// A channel the stand-in panel lists in its first category, named as markup that would run a script on a page that
// took names as HTML, and that a label taking names as rich text would draw as a (broken) picture.
constexpr char kHostileName[] = "<img src=x onerror=alert(1)>";

// A panel of six channels in two categories.
korvid::peers::XtreamPanelOptions smallPanel()
{
    korvid::peers::XtreamPanelOptions options;
    options.sizes.channels = 6;
    options.sizes.categories = 2;
    return options;
}

// What zbarimg reads from a picture, or "".
QString readQrCode(const QString& picture)
{
    QProcess zbar;
    zbar.start(QStringLiteral(ZBARIMG), {QStringLiteral("--raw"), QStringLiteral("-q"), picture});
    zbar.waitForFinished(60000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// One request to 127.0.0.1:port as a browser on the LAN sends it; the whole answer, head and body.
QString exchange(int port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (!socket.waitForConnected(30000))
        return {};
    socket.write(request);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
        answer += socket.readAll();
    answer += socket.readAll();
    return QString::fromUtf8(answer);
}

QByteArray remotePress(int port, const QString& code, const QByteArray& action)
{
    const QByteArray body = "{\"action\":\"" + action + "\"}";
    return "POST /api/remote/press HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\nAuthorization: Bearer " + code.toUtf8() +
           "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

QByteArray refreshRequest(int port, const QString& code, const QByteArray& source)
{
    return "POST /api/providers/" + source + "/refresh HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
           "\r\nAuthorization: Bearer " + code.toUtf8() +
           "\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
}

// What the panel shows a phone: its address (with the port) and the access code, read from its QR code.
struct PanelInvitation {
    QString address;
    int port = 0;
    QString code;
};

class WebRemoteEndToEnd : public korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight> {
protected:
    // Starts korvid on the main screen with one Xtream source at `panelUrl`, in its own home.
    std::optional<xcb_window_t> startWithPanel(const QString& panelUrl, const QString& home)
    {
        EXPECT_TRUE(korvid::test::KorvidSession::writePreferences(
            home,
            korvid::test::preferencesWith({korvid::test::xtreamSource(QStringLiteral("Panel"), panelUrl, false)}, {})));
        QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
        return korvid.startOnMainScreen(korvid::test::korvidEnvironment(display, home));
    }

    // Opens the access panel by keys (the menu opens on the source's row; "Web Provision" is the next one, above
    // "App Settings") and reads its QR code from the screen, as a camera would; the screen is kept as `picture`.
    std::optional<PanelInvitation> openPanel(xcb_window_t window, const QString& picture)
    {
        if (!korvid.openMenu()) {
            ADD_FAILURE() << korvid.log();
            return std::nullopt;
        }
        korvid.tap(kDown);
        korvid.tap(kReturn);
        if (!korvid.waitForLog(QStringLiteral("WebServerDisplayWidget: Display updated - http://"), 20000)) {
            ADD_FAILURE() << korvid.log();
            return std::nullopt;
        }
        const QRegularExpressionMatch started =
            QRegularExpression(QStringLiteral("Display updated - (http://[^:]+:(\\d+))")).match(korvid.out());
        QString qr;
        const QImage shown = korvid.grabWhen(window, [&](const QImage& image) {
            image.save(picture);
            qr = readQrCode(picture);
            return !qr.isEmpty();
        });
        const QRegularExpressionMatch read =
            QRegularExpression(QStringLiteral("^(http://[^?]+)\\?code=([A-Z2-9]{8})$")).match(qr);
        if (!started.hasMatch() || !read.hasMatch()) {
            ADD_FAILURE() << qr.toStdString() << " read from a " << shown.width() << " px wide picture";
            return std::nullopt;
        }
        EXPECT_EQ(read.captured(1), started.captured(1));
        return PanelInvitation{read.captured(1), started.captured(2).toInt(), read.captured(2)};
    }

    // Starts korvid with the stand-ins' panel as its source in `home`, and signs a phone in: the access panel is
    // opened by keys (its screen kept as `picture`) and closed by the phone's remote "back".
    std::optional<PanelInvitation> startAndSignIn(const korvid::test::PanelStandIns& standIns, const QString& home,
                                                  const QString& picture)
    {
        const std::optional<xcb_window_t> window = startWithPanel(standIns.panelUrl, home);
        if (!window) {
            ADD_FAILURE() << korvid.log();
            return std::nullopt;
        }
        _window = *window;
        std::optional<PanelInvitation> invitation = openPanel(*window, picture);
        if (!invitation)
            return std::nullopt;
        const int port = invitation->port;
        EXPECT_TRUE(exchange(port, remotePress(port, invitation->code, "back")).startsWith(u"HTTP/1.1 200"));
        EXPECT_TRUE(korvid.waitForLog(QStringLiteral("WebServerDisplayWidget: Closing"), 20000)) << korvid.log();
        return invitation;
    }

    // The phone asks for the source "Panel" to be refreshed; true once korvid says the refresh ended.
    bool refreshFromThePhone(const PanelInvitation& invitation)
    {
        const QString answer = exchange(invitation.port, refreshRequest(invitation.port, invitation.code, "Panel"));
        EXPECT_TRUE(answer.startsWith(u"HTTP/1.1 200")) << answer.toStdString();
        return korvid.waitForLog(QStringLiteral("LocalWebServer: Provider refresh completed for Panel"), 60000);
    }

    // Opens the TV's browser on the first category's channels by keys, finds the row that reads all of `words` on
    // the screen, keeps the screen as `<picture>.png` and the row as `<picture>_row.png`, and closes the browser.
    void expectChannelRowShown(xcb_window_t window, const QStringList& words, const QString& picture)
    {
        ASSERT_TRUE(korvid.openChannels()) << korvid.log();
        // The channel column, right of the source and category columns.
        const auto channelColumn = [](const QImage& screen) {
            return QRect(QPoint(screen.width() * 3 / 10, 0), QPoint(screen.width() * 9 / 10, screen.height() - 1));
        };
        std::optional<korvid::test::ScreenTextLine> row;
        QString everything;
        const QImage shown = korvid.grabWhen(
            window,
            [&](const QImage& screen) {
                const auto lines =
                    korvid::test::readLightText(screen, channelColumn(screen), picture + QStringLiteral("_ocr.png"));
                if (!lines) {
                    everything = QStringLiteral("tesseract did not run (scripts/install-deps.sh installs it)");
                    return false;
                }
                everything.clear();
                for (const korvid::test::ScreenTextLine& line : *lines) {
                    everything += line.text + u'\n';
                    if (std::all_of(words.begin(), words.end(),
                                    [&](const QString& word) { return line.text.contains(word); }))
                        row = line;
                }
                return row.has_value();
            },
            60000);
        shown.save(picture + QStringLiteral(".png"));
        ASSERT_TRUE(row) << "no row of the TV's channel list reads " << words.join(u' ').toStdString() << "; read:\n"
                         << everything.toStdString();
        shown
            .copy(QRect(channelColumn(shown).left(), row->box.top() - 16, channelColumn(shown).width(),
                        row->box.height() + 32))
            .save(picture + QStringLiteral("_row.png"));
        ASSERT_TRUE(korvid.browserTap(kEscape)) << korvid.log();
    }

    // The window startAndSignIn started.
    xcb_window_t _window = 0;
};

TEST_F(WebRemoteEndToEnd, ThePanelsCodeSignsInAndARemoteKeyClosesIt)
{
    korvid::peers::XtreamPanel panel;
    const QString baseUrl = QString::fromStdString(panel.start());
    const std::optional<xcb_window_t> window =
        startWithPanel(baseUrl, korvid::test::sandboxRoot() + QStringLiteral("/e2e-web-remote"));
    ASSERT_TRUE(window) << korvid.log();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("LocalWebServer: Started"))) << "no password is stored";

    const std::optional<PanelInvitation> invitation =
        openPanel(*window, QStringLiteral(E2E_ARTIFACT_DIR "/web_remote_panel.png"));
    ASSERT_TRUE(invitation);
    const int port = invitation->port;
    const QString code = invitation->code;
    EXPECT_FALSE(korvid.out().contains(code)) << "the code is never logged";

    EXPECT_TRUE(exchange(port, remotePress(port, QStringLiteral("WRONG-CODE"), "back")).startsWith(u"HTTP/1.1 401"));
    const QString answer = exchange(port, remotePress(port, code, "back"));
    EXPECT_TRUE(answer.startsWith(u"HTTP/1.1 200")) << answer.toStdString();
    EXPECT_TRUE(answer.contains(QStringLiteral("\"action\":\"back\""))) << answer.toStdString();
    EXPECT_TRUE(korvid.waitForLog(QStringLiteral("WebServerDisplayWidget: Closing"), 20000)) << korvid.log();
    korvid.pause(800);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/web_remote_closed.png"));

    // The main screen has the keys again: a remote "right" opens its menu, as the keyboard's Right does.
    const qsizetype beforeRight = korvid.out().size();
    EXPECT_TRUE(exchange(port, remotePress(port, code, "right")).startsWith(u"HTTP/1.1 200"));
    EXPECT_TRUE(korvid::test::waitUntil(
        [&] { return korvid.out().mid(beforeRight).contains(QStringLiteral("Opening end drawer")); }, 20000))
        << korvid.log();
    korvid.pause(800);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/web_remote_menu.png"));
}

TEST_F(WebRemoteEndToEnd, AFailedRefreshLeavesTheListsForAStartWithoutThePanel)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-web-refresh-offline");
    korvid::test::PanelStandIns standIns(home, smallPanel());
    const std::optional<PanelInvitation> invitation =
        startAndSignIn(standIns, home, QStringLiteral(E2E_ARTIFACT_DIR "/web_refresh_panel.png"));
    ASSERT_TRUE(invitation);

    // The panel goes down; the phone's refresh cannot download anything.
    standIns.panel.stop();
    ASSERT_TRUE(refreshFromThePhone(*invitation)) << korvid.log();
    EXPECT_TRUE(korvid.out().contains(QStringLiteral("LocalWebServer: Panel now has 2 live categories")))
        << korvid.log();
    korvid.stop();

    // The next start, still without the panel, reads the stored replies: the source's lists are all there.
    korvid::test::KorvidSession offline(display, keyboard);
    const std::optional<xcb_window_t> again = offline.startOnMainScreen(korvid::test::korvidEnvironment(display, home));
    ASSERT_TRUE(again) << offline.log();
    EXPECT_TRUE(
        offline.out().contains(QStringLiteral("Provider Panel channel validation: hasChannels=true, channelCount=6")))
        << offline.log();
    ASSERT_TRUE(offline.openChannels()) << offline.log();
    offline.grabSettled(*again).save(QStringLiteral(E2E_ARTIFACT_DIR "/web_refresh_offline_channels.png"));
    offline.stop();
}

// The panel's channels and one more in the first category, named `name`.
std::string channelsWithOneMore(const korvid::peers::CatalogueSizes& sizes, const char* name)
{
    nlohmann::json channels = nlohmann::json::parse(korvid::peers::liveStreamsJson(sizes));
    nlohmann::json added = channels.front();
    added["name"] = name;
    added["stream_id"] = sizes.channels + 1;
    added["epg_channel_id"] = "";
    channels.push_back(std::move(added));
    return channels.dump();
}

// A refresh sent from a phone while the panel lists a channel more: the list is read as it arrives, the TV's
// channel list shows the new channel (screenshot) and the chunk cache holds the new list.
TEST_F(WebRemoteEndToEnd, ARefreshFromAPhoneShowsTheChannelTheNewListBrought)
{
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-web-refresh");
    const korvid::peers::XtreamPanelOptions options = smallPanel();
    korvid::test::PanelStandIns standIns(home, options);
    const std::optional<PanelInvitation> invitation =
        startAndSignIn(standIns, home, QStringLiteral(E2E_ARTIFACT_DIR "/web_refresh_streamed_panel.png"));
    ASSERT_TRUE(invitation);

    korvid::peers::PeerFaults newList;
    newList.body = channelsWithOneMore(options.sizes, "Refreshed Arena");
    standIns.panel.setFaults("get_live_streams", newList);
    ASSERT_TRUE(refreshFromThePhone(*invitation)) << korvid.log();
    EXPECT_TRUE(korvid.out().contains(
        QStringLiteral("StreamingDataProcessor: Finalized incremental session for Panel/DataType.channels")))
        << korvid.log();
    expectChannelRowShown(_window, {QStringLiteral("Refreshed"), QStringLiteral("Arena")},
                          QStringLiteral(E2E_ARTIFACT_DIR "/web_refresh_streamed_channels"));
}

// Why the browser run cannot happen here, or "".
QString browserMissing(const QString& node)
{
    const QString chromium = qEnvironmentVariable("KORVID_CHROMIUM", QStringLiteral("/usr/bin/chromium"));
    if (!QFileInfo(chromium).isExecutable())
        return QStringLiteral("no chromium at ") + chromium;
    if (node.isEmpty())
        return QStringLiteral("no node on the PATH");
    if (!QFileInfo::exists(QStringLiteral(WEB_REMOTE_BROWSER_DIR "/node_modules/playwright-core")))
        return QStringLiteral("playwright-core is not installed in " WEB_REMOTE_BROWSER_DIR
                              " (scripts/install-deps.sh)");
    return {};
}

TEST_F(WebRemoteEndToEnd, ABrowserSignsInBrowsesPlaysAndSendsRemoteKeys)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (const QString missing = browserMissing(node); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-web-browser");
    korvid::peers::XtreamPanelOptions options;
    options.sizes.channels = 12;
    options.sizes.categories = 2;
    korvid::test::PanelStandIns standIns(home, options);
    korvid::peers::PeerFaults hostileChannel;
    // tests/browser/web_remote.mjs looks for the channel by this name.
    hostileChannel.body = channelsWithOneMore(options.sizes, kHostileName);
    standIns.panel.setFaults("get_live_streams", hostileChannel);
    const std::optional<xcb_window_t> window = startWithPanel(standIns.panelUrl, home);
    ASSERT_TRUE(window) << korvid.log();
    const std::optional<PanelInvitation> invitation =
        openPanel(*window, QStringLiteral(E2E_ARTIFACT_DIR "/web_remote_browser_panel.png"));
    ASSERT_TRUE(invitation);

    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(
        node, {QStringLiteral(WEB_REMOTE_BROWSER_DIR "/web_remote.mjs"),
               invitation->address + QStringLiteral("?code=") + invitation->code, QStringLiteral(E2E_ARTIFACT_DIR)});
    QString said;
    // Waits until the page reports `step`; false when it stopped or failed first. A step is several of the page's
    // actions, each bounded by the page's own 90 s.
    const auto reached = [&](const QString& step) {
        korvid::test::waitUntil(
            [&] {
                said += QString::fromUtf8(browser.readAll());
                return said.contains(QStringLiteral("step ") + step) || browser.state() == QProcess::NotRunning;
            },
            240000);
        return said.contains(QStringLiteral("step ") + step);
    };
    const auto next = [&] {
        browser.write("next\n");
    };

    ASSERT_TRUE(reached(QStringLiteral("closed"))) << said.toStdString();
    EXPECT_TRUE(korvid.waitForLog(QStringLiteral("WebServerDisplayWidget: Closing"), 20000)) << korvid.log();
    // Drawn as rich text, the name would be a picture and no text would read "onerror". Tesseract reads round
    // brackets as braces at times: the words are what counts.
    expectChannelRowShown(*window, {QStringLiteral("<img"), QStringLiteral("onerror"), QStringLiteral("alert")},
                          QStringLiteral(E2E_ARTIFACT_DIR "/web_remote_tv_channels"));
    if (HasFatalFailure())
        return;
    next();

    ASSERT_TRUE(reached(QStringLiteral("play"))) << said.toStdString() << korvid.log();
    EXPECT_TRUE(korvid.waitForPlaying()) << korvid.log();
    korvid.pause(800);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/web_remote_browser_playing.png"));

    const QString opening = QStringLiteral("Opening end drawer");
    const qsizetype openedBefore = korvid.out().count(opening);
    next();
    ASSERT_TRUE(reached(QStringLiteral("right"))) << said.toStdString();
    EXPECT_TRUE(korvid::test::waitUntil([&] { return korvid.out().count(opening) > openedBefore; }, 20000))
        << korvid.log();
    korvid.pause(800);
    display.grab(*window).save(QStringLiteral(E2E_ARTIFACT_DIR "/web_remote_browser_menu.png"));
    next();
    ASSERT_TRUE(reached(QStringLiteral("back"))) << said.toStdString();
    EXPECT_TRUE(korvid::test::waitUntil([&] { return korvid.out().count(opening) > openedBefore + 1; }, 20000))
        << "a menu that \"back\" closed opens again on the next \"right\"\n"
        << korvid.log();
    next();
    ASSERT_TRUE(browser.waitForFinished(60000));
    said += QString::fromUtf8(browser.readAll());
    EXPECT_EQ(browser.exitCode(), 0) << said.toStdString();
}

}  // namespace
