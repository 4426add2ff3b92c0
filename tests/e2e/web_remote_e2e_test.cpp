// A user opens the web access panel by keys only and a phone on the network signs in with what it shows: the real
// korvid under a private X server with one Xtream source at the local stand-in panel. Right opens the menu and
// its "Web Provision" row the panel (screenshot); the code is read from the panel's QR code as a camera would, and a
// remote "back" sent with it to the window's server on 127.0.0.1 closes the panel on the TV (screenshot), and a
// remote "right" then opens the menu (screenshot).
#include "tests/e2e/key_driven_test.h"
#include "tests/e2e/source_preferences.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace {

using namespace korvid::test::keys;

constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 900;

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

using WebRemoteEndToEnd = korvid::test::KeyDrivenTest<kScreenWidth, kScreenHeight>;

TEST_F(WebRemoteEndToEnd, ThePanelsCodeSignsInAndARemoteKeyClosesIt)
{
    korvid::peers::XtreamPanel panel;
    const QString baseUrl = QString::fromStdString(panel.start());
    const QString home = korvid::test::sandboxRoot() + QStringLiteral("/e2e-web-remote");
    ASSERT_TRUE(korvid::test::KorvidSession::writePreferences(
        home,
        korvid::test::preferencesWith({korvid::test::xtreamSource(QStringLiteral("Panel"), baseUrl, false)}, {})));
    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));

    const std::optional<xcb_window_t> window = korvid.startOnMainScreen(korvid::test::korvidEnvironment(display, home));
    ASSERT_TRUE(window) << korvid.log();
    EXPECT_FALSE(korvid.out().contains(QStringLiteral("LocalWebServer: Started"))) << "no password is stored";

    // The menu opens on the source's row; "Web Provision" is the next one, above "App Settings".
    korvid.tap(kRight);
    korvid.pause(1200);
    korvid.tap(kDown);
    korvid.tap(kReturn);
    ASSERT_TRUE(korvid.waitForLog(QStringLiteral("WebServerDisplayWidget: Display updated - http://"), 20000))
        << korvid.log();
    const QRegularExpressionMatch started =
        QRegularExpression(QStringLiteral("Display updated - (http://[^:]+:(\\d+))")).match(korvid.out());
    ASSERT_TRUE(started.hasMatch());
    const int port = started.captured(2).toInt();

    const QString picture = QStringLiteral(E2E_ARTIFACT_DIR "/web_remote_panel.png");
    QString qr;
    const QImage shown = korvid.grabWhen(*window, [&](const QImage& image) {
        image.save(picture);
        qr = readQrCode(picture);
        return !qr.isEmpty();
    });
    const QRegularExpressionMatch read =
        QRegularExpression(QStringLiteral("^(http://[^?]+)\\?code=([A-Z2-9]{8})$")).match(qr);
    ASSERT_TRUE(read.hasMatch()) << qr.toStdString() << " read from a " << shown.width() << " px wide picture";
    EXPECT_EQ(read.captured(1), started.captured(1));
    const QString code = read.captured(2);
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

}  // namespace
