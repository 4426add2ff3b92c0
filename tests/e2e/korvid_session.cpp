#include "tests/e2e/korvid_session.h"

#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

namespace korvid::test {

namespace {

const QString kCategoriesLoaded = QStringLiteral("processCategories (categories_full): Future completed");
const QString kViewShown = QStringLiteral("initState: Set Glaze view to full opacity after delay");
const QString kWindowCreated = QStringLiteral("New Korvid window created successfully");

QString currentTestName()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (!test)
        return {};
    return QStringLiteral("%1.%2")
        .arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))
        .replace(u'/', u'_');
}
}  // namespace

KorvidSession::KorvidSession(XDisplay& display, XKeyboard& keyboard)
    : _display(display), _keyboard(keyboard), _testName(currentTestName())
{
}

KorvidSession::~KorvidSession()
{
    if (_korvid.state() != QProcess::NotRunning)
        stop();
    if (_testName.isEmpty() || _out.isEmpty())
        return;
    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    // A failed attempt keeps its own file: a repeated run that passes would otherwise write over it.
    const QString suffix = testing::Test::HasFailure() ? QStringLiteral(".failed") : QString();
    QFile log(QStringLiteral(E2E_ARTIFACT_DIR "/%1%2.korvid.log").arg(_testName, suffix));
    if (log.open(QIODevice::WriteOnly))
        log.write(_out.toUtf8());
}

QString KorvidSession::preferencesPath(const QString& home)
{
    return home + QStringLiteral("/xdg_config_home/korvid/preferences.json");
}

bool KorvidSession::writePreferences(const QString& home, const QByteArray& json)
{
    QDir().mkpath(home + QStringLiteral("/xdg_config_home/korvid"));
    QFile prefs(preferencesPath(home));
    if (!prefs.open(QIODevice::WriteOnly))
        return false;
    prefs.write(json);
    return true;
}

void KorvidSession::pause(int ms)
{
    waitUntil([] { return false; }, ms);
}

std::optional<QProcessEnvironment> KorvidSession::nullAudioEnvironment(const XDisplay& display, const QString& home)
{
    QDir().mkpath(home);
    QFile asoundrc(home + QStringLiteral("/.asoundrc"));
    if (!asoundrc.open(QIODevice::WriteOnly))
        return std::nullopt;
    asoundrc.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    QProcessEnvironment env = korvidEnvironment(display, home);
    env.insert(QStringLiteral("HOME"), home);
    return env;
}

QImage KorvidSession::grabWhen(xcb_window_t window, const std::function<bool(const QImage&)>& shows, int timeoutMs)
{
    QImage image;
    waitUntil(
        [&] {
            pause(250);
            image = _display.grab(window);
            return shows(image);
        },
        timeoutMs);
    return image;
}

QImage KorvidSession::grabSettled(xcb_window_t window, const QImage& before, int timeoutMs)
{
    QImage last;
    return grabWhen(
        window,
        [&](const QImage& image) {
            const bool settled = image != before && image == last;
            last = image;
            return settled;
        },
        timeoutMs);
}

bool KorvidSession::start(const QProcessEnvironment& env)
{
    return startKorvid(_korvid, _out, env);
}

std::optional<xcb_window_t> KorvidSession::startOnMainScreen(const QString& home, const QByteArray& preferences)
{
    QDir().mkpath(QStringLiteral(E2E_ARTIFACT_DIR));
    if (!writePreferences(home, preferences))
        return std::nullopt;
    const std::optional<QProcessEnvironment> env = nullAudioEnvironment(_display, home);
    if (!env)
        return std::nullopt;
    return startOnMainScreen(*env);
}

std::optional<xcb_window_t> KorvidSession::startOnMainScreen(const QProcessEnvironment& env)
{
    if (!start(env))
        return std::nullopt;
    const std::optional<xcb_window_t> window = waitForWindow(QStringLiteral("Korvid"));
    if (!window || !waitForMainScreen(*window))
        return std::nullopt;
    _window = window;
    return window;
}

void KorvidSession::stop()
{
    _korvid.terminate();
    _korvid.waitForFinished(10000);
    _out += QString::fromUtf8(_korvid.readAllStandardOutput());
}

bool KorvidSession::waitForExit(int timeoutMs)
{
    const bool ended = _korvid.waitForFinished(timeoutMs);
    _out += QString::fromUtf8(_korvid.readAllStandardOutput());
    return ended;
}

bool KorvidSession::waitForLog(const QString& text, int timeoutMs)
{
    return waitUntil([&] { return _out.contains(text); }, timeoutMs);
}

bool KorvidSession::waitForMoreOf(const QString& text, qsizetype times, int timeoutMs)
{
    return waitUntil([&] { return _out.count(text) > times; }, timeoutMs);
}

std::optional<xcb_window_t> KorvidSession::waitForWindow(const QString& title, int timeoutMs)
{
    std::optional<xcb_window_t> window;
    waitUntil([&] { return (window = _display.findWindow(title)).has_value(); }, timeoutMs);
    return window;
}

bool KorvidSession::waitForMainScreen(xcb_window_t window)
{
    // A loaded two-core machine can take long over the first catalogue load; the wait only bounds a hang.
    if (!waitForLog(kCategoriesLoaded, 90000) || !waitForLog(kViewShown))
        return false;
    focus(window, 3000);
    return true;
}

std::optional<xcb_window_t> KorvidSession::openNewWindow()
{
    const std::vector<xcb_window_t> before = _display.findWindows(QStringLiteral("Korvid"));
    const qsizetype loaded = _out.count(kCategoriesLoaded);
    const qsizetype shown = _out.count(kViewShown);
    const qsizetype created = _out.count(kWindowCreated);
    std::optional<xcb_window_t> opened;
    const auto appeared = [&] {
        for (const xcb_window_t window : _display.findWindows(QStringLiteral("Korvid"))) {
            if (std::find(before.begin(), before.end(), window) == before.end())
                opened = window;
        }
        return opened.has_value();
    };
    // A tap the window dropped (it was not active yet on a loaded machine) is sent again, after the keys are given
    // back to it; one korvid took is not, however late its window shows.
    for (int tap = 0; tap < 3 && !opened; ++tap) {
        if (tap > 0 && _window)
            focus(*_window, 0);
        _keyboard.tapWith(keys::kControl, keys::kKeyN);
        if (!waitUntil(appeared, 15000) && _out.count(kWindowCreated) > created) {
            waitUntil(appeared, 30000);
            break;
        }
    }
    if (!opened || !waitForMoreOf(kCategoriesLoaded, loaded, 90000) || !waitForMoreOf(kViewShown, shown))
        return std::nullopt;
    focus(*opened, 3000);
    return opened;
}

void KorvidSession::focus(xcb_window_t window, int settleMs)
{
    _window = window;
    pause(settleMs);
    _keyboard.focus(window);
    pause(500);
}

void KorvidSession::taps(std::uint32_t key, int times, int gapMs)
{
    for (int i = 0; i < times; ++i) {
        _keyboard.tap(key);
        pause(gapMs);
    }
}

bool KorvidSession::browserTap(std::uint32_t key, int timeoutMs, int answerMs)
{
    // The browser says of each key whether it acted. One that came before its column had the rows to act on is
    // sent again, as a person would press it again; so is one without an answer in `answerMs`.
    static const QRegularExpression said(QStringLiteral("ListLevels key: \\d+ in \\w+ (taken|ignored)\n"));
    return waitUntil(
        [&] {
            const qsizetype from = _out.size();
            _keyboard.tap(key);
            QRegularExpressionMatch answer;
            if (!waitUntil([&] { return (answer = said.match(_out, from)).hasMatch(); }, answerMs))
                return false;
            if (answer.captured(1) == u"taken")
                return true;
            pause(300);
            return false;
        },
        timeoutMs);
}

bool KorvidSession::tapUntil(std::uint32_t key, const std::function<bool()>& answered, int timeoutMs, int answerMs)
{
    bool first = true;
    return waitUntil(
        [&] {
            if (!first && _window)
                focus(*_window, 0);
            first = false;
            _keyboard.tap(key);
            return waitUntil(answered, answerMs);
        },
        timeoutMs);
}

bool KorvidSession::tapUntil(std::uint32_t key, const QString& answer, int timeoutMs, int answerMs)
{
    const qsizetype before = _out.count(answer);
    const std::function<bool()> answered = [&] {
        return _out.count(answer) > before;
    };
    return tapUntil(key, answered, timeoutMs, answerMs);
}

bool KorvidSession::browserTaps(std::uint32_t key, int times)
{
    for (int i = 0; i < times; ++i) {
        if (!browserTap(key))
            return false;
    }
    return true;
}

bool KorvidSession::openMenu()
{
    // The menu takes the keys as it opens; a Right that came while the screen was still busy (a drawer closing) is
    // sent again.
    return tapUntil(keys::kRight, QStringLiteral("[handleRightArrow] Opening end drawer..."));
}

bool KorvidSession::openSourceColumn()
{
    // The first Left opens the browser; until it has the keys, a further Left lands on the main screen, which
    // opens the browser anew and does no harm.
    _keyboard.tap(keys::kLeft);
    return browserTap(keys::kLeft, 30000, 1000) && browserTaps(keys::kLeft, 2) && browserTaps(keys::kUp, 4);
}

bool KorvidSession::openChannels(int button)
{
    return openSourceColumn() && browserTaps(keys::kDown, button) && browserTap(keys::kRight) &&
           browserTap(keys::kRight);
}

namespace {
const QString kGridShown = QStringLiteral("GridStreams: showing ");
const QString kPlaying = QStringLiteral("NativeAppCommunication: the player is playing");
// Several players starting at once on a loaded machine take long over their first picture; the wait bounds a hang.
constexpr int kPlayingTimeoutMs = 60000;
}  // namespace

bool KorvidSession::waitForPlaying()
{
    return waitForLog(kPlaying, kPlayingTimeoutMs);
}

qsizetype KorvidSession::timesPlaying() const
{
    return _out.count(kPlaying);
}

bool KorvidSession::openPosterGrid(int button)
{
    const qsizetype shown = _out.count(kGridShown);
    // Return on the category column's first row opens its grid, which takes the keys as it shows.
    return openSourceColumn() && browserTaps(keys::kDown, button) && browserTap(keys::kRight) &&
           browserTap(keys::kReturn) && waitForMoreOf(kGridShown, shown);
}

bool KorvidSession::reopenPosterGrid()
{
    const qsizetype shown = _out.count(kGridShown);
    _keyboard.tap(keys::kLeft);
    return waitForMoreOf(kGridShown, shown);
}

bool KorvidSession::openMovieDetails(const QString& movie)
{
    const QString shown = QStringLiteral("StreamDetails: details of \"%1\" shown").arg(movie);
    const qsizetype before = _out.count(shown);
    _keyboard.tap(keys::kReturn);
    return waitForMoreOf(shown, before);
}

bool KorvidSession::playMovie(const QString& movie)
{
    const QString launch = QStringLiteral("launchVideoStream: %1\n").arg(movie);
    const qsizetype launched = _out.count(launch);
    const qsizetype played = timesPlaying();
    _keyboard.tap(keys::kReturn);
    return waitForMoreOf(launch, launched) && waitUntil([&] { return timesPlaying() > played; }, kPlayingTimeoutMs);
}

bool KorvidSession::waitForLaunch(const QString& source, const QString& channel)
{
    // The whole line, so that "Pattern 1" is not taken for "Pattern 10".
    const QRegularExpression launch(QStringLiteral("ListLevels: launchVideo source=%1 category=\\S+ channel=%2\n")
                                        .arg(QRegularExpression::escape(source), QRegularExpression::escape(channel)));
    return waitUntil([&] { return launch.match(_out).hasMatch(); }, 20000);
}

bool KorvidSession::playFocusedChannel(const QString& source, const QString& channel)
{
    const qsizetype playedBefore = timesPlaying();
    // A Return that came before the channel column had its rows is pressed again; one the browser took is not, however
    // late its answer, so the channel launches once.
    return browserTap(keys::kReturn, 30000, 30000) && waitForLaunch(source, channel) &&
           waitUntil([&] { return timesPlaying() > playedBefore; }, kPlayingTimeoutMs);
}

bool KorvidSession::playChannel(const QString& source, const QString& channel, int button, int row)
{
    return openChannels(button) && browserTaps(keys::kDown, row) && playFocusedChannel(source, channel);
}

}  // namespace korvid::test
