/*
 * Joins the player bridge to a recording app channel through a linked messenger pair, so a test
 * can drive the bridge and look at what it sends back. Calls go out through appChannel; calls from
 * the bridge land in _appCalls by way of the handler set in the constructor, and the queries and
 * waits read that list. Closing follows a fixed order: shutdown, views, then the bridge itself.
 * The media origin is created on first use and shared by the whole program.
 */
#include "tests/player/player_window.h"

#include "tests/peers/media_origin.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QUuid>

namespace korvid::test {

namespace {

// The app's transparent UI view: paints only an opaque band along its top.
class BandedUiView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The screen test looks for this colour at row 20, inside the 40-row band. Rows from 40 down
    // stay unpainted so that the video host underneath shows.
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(0, 0, width(), PlayerWindow::kBandHeight, QColor(0x30, 0x30, 0x30));
    }
};

}  // namespace

PlayerWindow::PlayerWindow(bool isMasterWindow, const glaze::Clock* clock, host::ProgramLauncher launcher)
    : window(std::make_unique<QWidget>()), messengers(std::make_unique<glaze::LinkedMessengers>())
{
    // Test machines have no sound card: ALSA's null device (HOME is the test's sandbox) gives libVLC an audio
    // output whose volume can be read and set.
    QFile asoundrc(QDir::homePath() + QStringLiteral("/.asoundrc"));
    // An existing file is left as it is. mkpath runs before open because opening a file does not
    // create its folder.
    if (!asoundrc.exists() && QDir().mkpath(QDir::homePath()) && asoundrc.open(QIODevice::WriteOnly))
        asoundrc.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");

    window->resize(640, 360);
    videoHost = new QWidget(window.get());
    videoHost->setGeometry(window->rect());
    uiView = new BandedUiView(window.get());
    uiView->setGeometry(window->rect());
    uiView->raise();
    appChannel =
        std::make_unique<glaze::MethodChannel>(messengers->app(), QStringLiteral("org.korvid.player/communicate"));
    // Set before the bridge exists, so that its first call already finds a handler. The empty
    // success lets the host's call complete.
    appChannel->setMethodCallHandler([this](const glaze::MethodCall& call, const glaze::MethodResult& result) {
        _appCalls.push_back(call);
        result.success();
    });
    // A fresh file name for each window keeps one window from reading the defaults another one
    // stored.
    hostDefaults = std::make_unique<glaze::PreferencesStore>(
        sandboxRoot() +
        QStringLiteral("/host_defaults_%1.json").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    // Built after everything it is given a raw pointer to: messengers, video host, defaults and UI
    // view.
    bridge = std::make_unique<host::MacPlayerBridge>(
        host::PlayerBridgeSetup{&messengers->host(), videoHost, isMasterWindow, hostDefaults.get(), uiView},
        host::PlayerBridgeServices{clock, std::move(launcher)});
    window->show();
}

PlayerWindow::~PlayerWindow()
{
    // Does nothing when the test has already closed the window; otherwise it may wait up to 30
    // seconds for the stop.
    close();
}

bool PlayerWindow::close(Release release)
{
    if (!bridge)
        return false;
    bool stopped = false;
    // Connected before shutdown so that an early signal is not missed. Capturing a local by
    // reference works because the bridge, and the connection with it, is gone before this function
    // returns.
    QObject::connect(bridge.get(), &host::MacPlayerBridge::shutDownFinished, [&stopped] { stopped = true; });
    bridge->shutdown();
    // Deletes videoHost and uiView too, as they are its children; neither pointer may be used
    // afterwards.
    window.reset();
    if (release == Release::AfterTheStop)
        waitUntil([&] { return stopped; }, 30000);
    bridge.reset();
    return stopped;
}

glaze::MethodReply PlayerWindow::call(const QString& method, glaze::Value arguments)
{
    return runTask(appChannel->call(method, std::move(arguments)));
}

void PlayerWindow::send(const QString& method, glaze::Value arguments, const QString& tag)
{
    // The tag is copied into the callback because the reply can arrive after send has returned.
    appChannel->invokeMethod(method, std::move(arguments),
                             [this, tag](const glaze::MethodReply& reply) { replies.emplace_back(tag, reply); });
}

QStringList PlayerWindow::appMethods() const
{
    QStringList methods;
    for (const auto& call : _appCalls)
        methods << call.method;
    return methods;
}

QStringList PlayerWindow::states() const
{
    return textArguments(QStringLiteral("mediaPlayerStateChanged"));
}

QStringList PlayerWindow::textArguments(const QString& method) const
{
    QStringList texts;
    for (const auto& call : _appCalls) {
        if (call.method == method)
            texts << call.arguments.toString();
    }
    return texts;
}

std::vector<std::int64_t> PlayerWindow::positions() const
{
    std::vector<std::int64_t> positions;
    for (const auto& call : _appCalls) {
        if (call.method == u"mediaPlayerPositionChanged")
            positions.push_back(call.arguments.toInt());
    }
    return positions;
}

bool PlayerWindow::waitForState(const QString& state, int timeoutMs)
{
    // Searches the whole history, so a state reported earlier satisfies it at once. Call
    // clearAppCalls first to wait for a new report.
    return waitUntil([&] { return states().contains(state); }, timeoutMs);
}

bool PlayerWindow::waitForPosition(std::int64_t atLeastMs, int timeoutMs)
{
    return waitUntil(
        [&] {
            // Judges the latest report, not the highest: after 5000 and then 1000, a wait for 3000
            // goes on.
            const auto all = positions();
            return !all.empty() && all.back() >= atLeastMs;
        },
        timeoutMs);
}

glaze::MethodReply PlayerWindow::playAndWait(const std::string& url, const QString& state)
{
    glaze::MethodReply reply = call(QStringLiteral("setMedia"), mediaArguments(url));
    // The result of this wait is not passed on; the returned reply tells how setMedia was
    // answered.
    waitForState(state);
    return reply;
}

peers::MediaOrigin& mediaOrigin()
{
    // One origin per test program: generating the media takes seconds.
    static QTemporaryDir folder;
    // Declared after the folder, so at exit the origin is destroyed first, while its files still
    // exist.
    static peers::MediaOrigin origin(folder.path().toStdString());
    static const bool started = (origin.start(), true);
    Q_UNUSED(started);
    return origin;
}

glaze::Value mediaArguments(const std::string& url)
{
    return glaze::ValueMap{{QStringLiteral("URL"), QString::fromStdString(url)}};
}

}  // namespace korvid::test
