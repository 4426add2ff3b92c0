// The access panel over a real web server on loopback: what it shows and starts, the QR code a camera reads, the
// keys, and the two ways it closes.
#include "app/foundation/globals.h"
#include "app/web_panel/qr_code_view.h"
#include "app/web_panel/web_server_display_widget.h"
#include "app/web_server/web_server.h"
#include "glaze/preferences.h"
#include "tests/support/case_names.h"
#include "tests/support/test_environment.h"
#include "tests/support/window_harness.h"
#include "tests/web_server/web_server_fixture.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QUuid>

#include <gtest/gtest.h>

namespace korvid::web_panel::test {
namespace {

using korvid::test::WindowHarness;

// One window with its server (loopback only, a port the system picks) and the panel on a page of its own.
class PanelFixture : public testing::Test, public WindowHarness {
protected:
    explicit PanelFixture(QSize size = QSize(1280, 720)) : WindowHarness(kDefaultStartMs, size)
    {
        globals.settings.webServerPort = 0;
        globals.logger().setLineSink([this](const QString& line) { logged += line + u'\n'; });
    }

    // The panel goes first, while the server, the logger and its parent view still exist. Deleting
    // it also takes it off the view, which then does not delete it again. Without open() the
    // pointer is null and nothing happens.
    ~PanelFixture() override { delete panel; }

    // Opening also starts the server if it is not running, so a test that needs a stored password
    // or a network sets it beforehand. The events are processed so that layout and focus have
    // settled before a test reads them.
    void open()
    {
        panel = new WebServerDisplayWidget(
            server, globals.logger(), [this] { ++closes; }, &view);
        panel->resize(view.size());
        show();
        panel->show();
        QCoreApplication::processEvents();
    }

    // Needs an open panel that has the code label, as neither pointer is checked.
    [[nodiscard]] QString shownCode() const
    {
        return panel->findChild<QLabel*>(QStringLiteral("WebServerCode"))->text();
    }
    [[nodiscard]] QString focusedName() const { return focused() ? focused()->objectName() : QString(); }

    QString logged;  // before the server, whose stop logs as it goes
    // The order of these members matters: each is built from the ones before it, and destruction
    // runs backwards, so the server goes before the globals and the preferences it relies on.
    glaze::PreferencesStore store{korvid::test::uniquePreferencesPath()};
    glaze::Preferences prefs{store};
    Globals globals{clock, prefs};
    QStringList lanAddresses;  // none: loopback only, until a test joins a network
    // The server gets a function and not a copy of the list, so a test can change lanAddresses
    // while the server runs.
    web::WebServer server{globals, web::WebServer::Options{[this] {
                              return lanAddresses;
                          }}};
    WebServerDisplayWidget* panel = nullptr;
    int closes = 0;
};

// What zbarimg reads from the panel's QR code as it is painted, or "" when it reads nothing.
QString readQrCode(QWidget& qr)
{
    // A new name for each picture keeps calls and parallel runs from reading one another's files.
    const QString file = QDir(korvid::test::sandboxRoot())
                             .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png"));
    EXPECT_TRUE(qr.grab().save(file));
    QProcess zbar;
    // With --raw the tool prints the content without the name of the code type in front; trimming
    // then removes the line break at its end. A failed step is reported but does not stop the
    // function, which then returns what little was read.
    zbar.start(QStringLiteral(ZBARIMG), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    EXPECT_TRUE(zbar.waitForFinished(60000));
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

TEST_F(PanelFixture, OpeningStartsTheServerWithAGeneratedCodeThatIsNotStored)
{
    open();
    ASSERT_TRUE(server.isRunning());
    EXPECT_EQ(panel->shown(), WebServerDisplayWidget::Shown::Access);
    EXPECT_TRUE(server.instructionsShown());
    const QString code = server.accessCode();
    EXPECT_EQ(code.size(), 8);
    EXPECT_EQ(shownCode(), code);
    EXPECT_EQ(panel->baseUrl(), QStringLiteral("http://localhost:%1").arg(server.port()));
    // The generated code must not turn into a stored password, neither in the live settings nor in
    // the preferences.
    EXPECT_TRUE(globals.settings.webServerPassword.isEmpty());
    EXPECT_FALSE(prefs.contains(QStringLiteral("web_server_password")));
    EXPECT_EQ(focusedName(), QStringLiteral("WebServerCopyUrlButton"));
    // The server started while the line sink was in place, so the lines of its start are part of
    // what is searched.
    EXPECT_FALSE(logged.contains(code));
}

TEST_F(PanelFixture, TheQrCodeCarriesTheAddressAndTheStoredPasswordWithItsCapitals)
{
    globals.settings.webServerPassword = QStringLiteral("Secret-Pass10");
    open();
    EXPECT_EQ(shownCode(), QStringLiteral("Secret-Pass10"));
    auto* qr = panel->findChild<QrCodeView*>();
    EXPECT_EQ(qr->side(), WebServerDisplayWidget::kWideQrSide);
    // The alphanumeric mode of QR codes knows capitals only, so text with small letters comes
    // through intact only if it is encoded as bytes.
    EXPECT_EQ(readQrCode(*qr), QStringLiteral("http://localhost:%1?code=Secret-Pass10").arg(server.port()));
}

// The value of `name` in an address's query as a browser's URLSearchParams reads it: "+" is a blank and %XX a byte.
QString browserQueryValue(const QString& address, const QString& name)
{
    // Without a "?" indexOf gives -1 and the whole address is taken as the query.
    const QString query = address.mid(address.indexOf(u'?') + 1);
    for (const QString& pair : query.split(u'&')) {
        const qsizetype equals = pair.indexOf(u'=');
        const QString key = pair.left(equals);
        if (equals >= 0 && key == name) {
            QByteArray value = pair.mid(equals + 1).toUtf8();
            // The blanks must come before the percent decoding. "a%2Bb+c" becomes "a%2Bb c" and
            // then "a+b c"; the other way round the encoded plus would be lost as well.
            value.replace('+', ' ');
            return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
        }
    }
    return {};
}

TEST_F(PanelFixture, AStoredPasswordOfAnyCharactersSignsInFromTheQrCode)
{
    // Left unencoded, "&" would end the value, "#" would start the fragment, "+" would be read as
    // a blank and "%" would begin an escape.
    const QString password = QStringLiteral("Tv&Remote #2026+%");
    globals.settings.webServerPassword = password;
    open();
    const QString scanned = readQrCode(*panel->findChild<QrCodeView*>());
    ASSERT_TRUE(scanned.startsWith(QStringLiteral("http://localhost:%1?code=").arg(server.port())))
        << scanned.toStdString();
    const QString code = browserQueryValue(scanned, QStringLiteral("code"));
    EXPECT_EQ(code, password);
    // Signing in with the decoded value shows that the server accepts what a scanning phone would
    // send, beyond the two strings being equal.
    const std::string body = Json{{"code", code.toStdString()}}.dump();
    const korvid::test::RawAnswer answer = korvid::test::rawExchange(
        server.port(), "POST /api/auth HTTP/1.1\r\nHost: localhost:" + std::to_string(server.port()) +
                           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n" + body);
    EXPECT_EQ(answer.status, 200) << answer.body;
}

TEST_F(PanelFixture, OpeningTakesUpANetworkJoinedAfterTheServerStarted)
{
    globals.settings.webServerPassword = QStringLiteral("Secret-Pass10");
    server.start();
    ASSERT_TRUE(server.isRunning());
    // The server is already running on loopback alone; the address appears only now, so opening
    // the panel has to make the server look again.
    lanAddresses = {QStringLiteral("127.0.0.2")};
    open();
    EXPECT_EQ(panel->baseUrl(), QStringLiteral("http://127.0.0.2:%1").arg(server.port()));
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("WebServerAddress"))->text(), panel->baseUrl());
    // The Host names the new address, so 200 shows that the server answers for it and that the
    // panel does not merely display it.
    const korvid::test::RawAnswer answer = korvid::test::rawExchange(
        server.port(),
        "GET / HTTP/1.1\r\nHost: 127.0.0.2:" + std::to_string(server.port()) + "\r\nConnection: close\r\n\r\n",
        "127.0.0.1", "127.0.0.2");
    EXPECT_EQ(answer.status, 200);
}

TEST_F(PanelFixture, ARenewedCodeReplacesTheShownOne)
{
    open();
    const QString first = shownCode();
    advance(web::WebServer::kRenewalMs);
    // Moving the clock only makes the renewal due; the event loop has to run before the code
    // changes.
    ASSERT_TRUE(runUntil([&] { return server.accessCode() != first; }, 1000));
    EXPECT_EQ(shownCode(), server.accessCode());
    EXPECT_EQ(readQrCode(*panel->findChild<QrCodeView*>()),
              QStringLiteral("http://localhost:%1?code=%2").arg(server.port()).arg(server.accessCode()));
}

TEST_F(PanelFixture, CopyButtonsPutTheAddressAndTheCodeOnTheClipboard)
{
    open();
    // The button that copies the address has the focus on opening, so Return works without moving
    // first.
    press(Qt::Key_Return);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("http://localhost:%1").arg(server.port()));
    press(Qt::Key_Right);
    EXPECT_EQ(focusedName(), QStringLiteral("WebServerCopyCodeButton"));
    press(Qt::Key_Return);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), server.accessCode());
}

// Key scripts from the first button: the focused element after each key, or "closed" once the panel asked to close.
struct KeyScript {
    const char* name;
    std::vector<Qt::Key> keys;
    // Either the object name of the focused button or the word "closed", which selects the other
    // branch of the test.
    const char* after;
};

class PanelKeys : public PanelFixture, public testing::WithParamInterface<KeyScript> {};

TEST_P(PanelKeys, MoveOrCloseOnce)
{
    open();
    for (const Qt::Key key : GetParam().keys)
        press(key);
    if (QLatin1StringView(GetParam().after) == QLatin1StringView("closed")) {
        // Exactly one call, even after two Escapes: the second finds the panel already closed and
        // must not report again.
        EXPECT_EQ(closes, 1);
        EXPECT_FALSE(server.instructionsShown());
        EXPECT_EQ(panel->shown(), WebServerDisplayWidget::Shown::Nothing);
    } else {
        EXPECT_EQ(closes, 0);
        EXPECT_EQ(focusedName(), QString::fromLatin1(GetParam().after));
    }
}

// Down leads to the close button from either copy button, and Left on the first one does not wrap
// round.
INSTANTIATE_TEST_SUITE_P(Panel, PanelKeys,
                         testing::Values(KeyScript{"RightOnCopyUrl", {Qt::Key_Right}, "WebServerCopyCodeButton"},
                                         KeyScript{"LeftBack", {Qt::Key_Right, Qt::Key_Left}, "WebServerCopyUrlButton"},
                                         KeyScript{"LeftAtTheEdgeStays", {Qt::Key_Left}, "WebServerCopyUrlButton"},
                                         KeyScript{
                                             "DownToClose", {Qt::Key_Right, Qt::Key_Down}, "WebServerCloseButton"},
                                         KeyScript{"UpFromClose", {Qt::Key_Down, Qt::Key_Up}, "WebServerCopyUrlButton"},
                                         KeyScript{"EscapeTwiceClosesOnce", {Qt::Key_Escape, Qt::Key_Escape}, "closed"},
                                         KeyScript{"BackspaceCloses", {Qt::Key_Backspace}, "closed"},
                                         KeyScript{"CloseButton", {Qt::Key_Down, Qt::Key_Return}, "closed"}),
                         korvid::test::CaseName());

TEST_F(PanelFixture, HidingTheInstructionsFromASignedInPageClosesThePanel)
{
    open();
    const korvid::test::RawAnswer answer = korvid::test::rawExchange(
        server.port(), "POST /api/hide-instructions HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                           "\r\nAuthorization: Bearer " + server.accessCode().toStdString() +
                           "\r\nContent-Type: application/json\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json().value("message", ""), "Instructions hidden");
    // The answer may reach the client before the panel hears of the change, so the close is waited
    // for and not checked at once.
    ASSERT_TRUE(runUntil([&] { return closes == 1; }, 1000));
    EXPECT_EQ(panel->shown(), WebServerDisplayWidget::Shown::Nothing);
    // Closing again by hand must not call the owner a second time.
    panel->closeInstructions();
    EXPECT_EQ(closes, 1);
}

TEST_F(PanelFixture, AStoppedServerShowsNotRunningWhoseCloseLeavesTheFlagOn)
{
    open();
    server.stop();
    // The panel follows the stop directly; no events are processed in between.
    EXPECT_EQ(panel->shown(), WebServerDisplayWidget::Shown::NotRunning);
    EXPECT_EQ(focusedName(), QStringLiteral("WebServerNotRunningClose"));
    press(Qt::Key_Return);
    EXPECT_EQ(closes, 1);
    // Closing this view only dismisses a notice, so the flag stays on, unlike closing the access
    // view, which turns it off.
    EXPECT_TRUE(server.instructionsShown());
}

class NarrowPanel : public PanelFixture {
protected:
    // The window gets its size before the panel is made, so the panel is laid out narrow from the
    // start.
    NarrowPanel() : PanelFixture(QSize(500, 700)) {}
};

TEST_F(NarrowPanel, TheQrCodeIs150Square)
{
    open();
    auto* qr = panel->findChild<QrCodeView*>();
    EXPECT_EQ(qr->side(), WebServerDisplayWidget::kNarrowQrSide);
    // side() is what the view reports and size() is what it takes up on screen; both have to
    // agree, and the smaller picture must still be readable below.
    EXPECT_EQ(qr->size(), QSize(150, 150));
    EXPECT_EQ(readQrCode(*qr),
              QStringLiteral("http://localhost:%1?code=%2").arg(server.port()).arg(server.accessCode()));
}

}  // namespace
}  // namespace korvid::web_panel::test
