#pragma once

#include "tests/e2e/x_display.h"
#include "tests/e2e/x_keyboard.h"

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace korvid::test {

// The real korvid on a private X server, driven by XTEST keys: the process, what it printed, and the steps the
// end-to-end tests repeat. The checks stay with the tests: the steps answer true/false or an optional.
class KorvidSession {
public:
    KorvidSession(XDisplay& display, XKeyboard& keyboard);
    // Keeps what korvid printed beside the screenshots, named after the test, for a failure seen after the run.
    ~KorvidSession();
    KorvidSession(const KorvidSession&) = delete;
    KorvidSession& operator=(const KorvidSession&) = delete;

    // Where korvid below `home` reads its preferences.
    [[nodiscard]] static QString preferencesPath(const QString& home);
    // Writes `json` there before korvid starts. False when the file could not be written.
    [[nodiscard]] static bool writePreferences(const QString& home, const QByteArray& json);
    // Lets the event loop run for `ms` (korvid's output keeps arriving meanwhile).
    static void pause(int ms);
    // korvidEnvironment with `home` as HOME, where an ALSA setup of the null device gives libVLC an audio output:
    // test machines have no sound card. None when the setup could not be written.
    [[nodiscard]] static std::optional<QProcessEnvironment> nullAudioEnvironment(const XDisplay& display,
                                                                                 const QString& home);

    // Writes `preferences` below `home`, then starts korvid there with the null audio device (nullAudioEnvironment)
    // and waits for its main screen (startOnMainScreen); the folder for screenshots is made too. The window; none
    // when a step failed.
    [[nodiscard]] std::optional<xcb_window_t> startOnMainScreen(const QString& home, const QByteArray& preferences);
    // Starts korvid in `env`; false when it could not start.
    [[nodiscard]] bool start(const QProcessEnvironment& env);
    // Starts korvid in `env` and waits for its window "Korvid" and its main screen (waitForMainScreen), which then
    // has the keys. The window; none when korvid did not start or either did not come.
    [[nodiscard]] std::optional<xcb_window_t> startOnMainScreen(const QProcessEnvironment& env);
    // Stops korvid and collects what it printed last.
    void stop();
    // Waits for korvid to end by itself and collects what it printed last. False when it still runs.
    [[nodiscard]] bool waitForExit(int timeoutMs);
    [[nodiscard]] const QProcess& process() const { return _korvid; }

    [[nodiscard]] const QString& out() const { return _out; }
    // The output for a failed check's message.
    [[nodiscard]] std::string log() const { return _out.toStdString(); }
    [[nodiscard]] bool waitForLog(const QString& text, int timeoutMs = 20000);
    // Waits until korvid has printed `text` more than `times` times.
    [[nodiscard]] bool waitForMoreOf(const QString& text, qsizetype times, int timeoutMs = 30000);
    // korvid's top-level window titled `title`, once it is there.
    [[nodiscard]] std::optional<xcb_window_t> waitForWindow(const QString& title, int timeoutMs = 20000);
    // The main screen has its categories and is fully shown; then, once it settled, the keys go to `window`.
    [[nodiscard]] bool waitForMainScreen(xcb_window_t window);
    // Lets the screen settle for `settleMs`, then gives `window` the keys; a tap sent again goes there too.
    void focus(xcb_window_t window, int settleMs);
    // Ctrl+N in the window that has the keys: the window it opens, once that shows its main screen (as
    // waitForMainScreen) and has the keys; none when either did not come.
    [[nodiscard]] std::optional<xcb_window_t> openNewWindow();
    // Grabs `window` every quarter second until `shows` accepts the picture or `timeoutMs` passed; the last grab.
    // A picture depends on decoding and drawing, which a loaded machine or a sanitizer build makes slow.
    [[nodiscard]] QImage grabWhen(xcb_window_t window, const std::function<bool(const QImage&)>& shows,
                                  int timeoutMs = 15000);

    // grabWhen for a window that shows the same picture twice in a row, other than `before` when one is given: a
    // screen or dialog drawn completely.
    [[nodiscard]] QImage grabSettled(xcb_window_t window, const QImage& before = {}, int timeoutMs = 15000);

    void tap(std::uint32_t key) { _keyboard.tap(key); }
    void tapWith(std::uint32_t modifier, std::uint32_t key) { _keyboard.tapWith(modifier, key); }
    // `times` taps of `key`, `gapMs` apart.
    void taps(std::uint32_t key, int times, int gapMs = 250);
    // Taps `key` until the browser says one of its columns acted on it, within `timeoutMs`. A tap the browser
    // ignored, or did not answer within `answerMs`, is sent again.
    [[nodiscard]] bool browserTap(std::uint32_t key, int timeoutMs = 30000, int answerMs = 10000);
    // Taps `key` until `answered` holds, within `timeoutMs`. A tap not answered within `answerMs` (dropped while the
    // window was not active, or pressed before the screen had a control to take it) is sent again, after the keys
    // are given back to korvid's window.
    [[nodiscard]] bool tapUntil(std::uint32_t key, const std::function<bool()>& answered, int timeoutMs = 60000,
                                int answerMs = 10000);
    // tapUntil korvid printed `answer` once more than before the first tap.
    [[nodiscard]] bool tapUntil(std::uint32_t key, const QString& answer, int timeoutMs = 60000, int answerMs = 10000);
    // `times` browserTaps of `key`, each waiting for the one before to act.
    [[nodiscard]] bool browserTaps(std::uint32_t key, int times);
    // From the main screen: Right opens the menu, which has the keys (on its first source's row) once korvid says so.
    [[nodiscard]] bool openMenu();
    // From anywhere: Left opens the browser, then the keys go to the first button of its source column.
    [[nodiscard]] bool openSourceColumn();
    // From anywhere: the channels of the first category behind the source column's button `button` (0: the first).
    [[nodiscard]] bool openChannels(int button = 0);
    // From anywhere: the poster grid of the first category behind the source column's button `button` (the movies
    // or the series of a source); true once the grid is shown and has the keys.
    [[nodiscard]] bool openPosterGrid(int button);
    // Left while a movie or an episode plays: true once the poster grid it came from is shown again.
    [[nodiscard]] bool reopenPosterGrid();
    // Return on the poster the keys are on, which is the movie `movie`: true once its page shows the details.
    [[nodiscard]] bool openMovieDetails(const QString& movie);
    // Return on the details page of the movie `movie`, whose Play has the keys: true once korvid launched it and then
    // reported the player playing once more.
    [[nodiscard]] bool playMovie(const QString& movie);
    // Waits until korvid has reported the player playing, however it was started (a first picture can take long on a
    // loaded machine; the wait bounds a hang).
    [[nodiscard]] bool waitForPlaying();
    // Waits for korvid's line that it launches the channel `channel` of the source `source`.
    [[nodiscard]] bool waitForLaunch(const QString& source, const QString& channel);
    // Return on the channel the keys are on, which is `channel` of `source`: true once korvid launched it
    // (waitForLaunch) and then reported the player playing once more.
    [[nodiscard]] bool playFocusedChannel(const QString& source, const QString& channel);
    // From anywhere: the channels behind the source column's button `button` (openChannels), Down `row` times to
    // `channel` of `source`, and playFocusedChannel.
    [[nodiscard]] bool playChannel(const QString& source, const QString& channel, int button = 0, int row = 0);

private:
    [[nodiscard]] qsizetype timesPlaying() const;

    XDisplay& _display;
    XKeyboard& _keyboard;
    QString _testName;
    // The window startOnMainScreen found, which gets the keys back before a tap is sent again.
    std::optional<xcb_window_t> _window;
    // Before the process: korvid's last output may still arrive while the process is torn down.
    QString _out;
    QProcess _korvid;
};

}  // namespace korvid::test
