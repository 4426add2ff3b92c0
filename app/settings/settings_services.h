#pragma once

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>

namespace glaze {
class Clock;
}

namespace korvid {
class Globals;
class Logger;
class PerformanceLog;
}  // namespace korvid

namespace korvid::settings {

// What the settings and diagnostics pages use of their window, filled by the shell. GUI thread only.
struct SettingsServices {
    Globals& globals;
    const Logger& logger;
    const glaze::Clock& clock;
    // The window's recent log lines (the debug log page's list).
    PerformanceLog& performanceLog;
    // Runs work nobody awaits; its failures reach the window's error handler.
    std::function<void(QCoro::Task<>)> start;
    // Tells the host whether Picture-in-Picture is allowed (nothing when the window has no bridge).
    std::function<void(bool allowed)> setAllowPiP;
    // Hands a text to the window's error reports (sent only while reporting is on); never fails.
    std::function<void(const QString& text)> sendErrMsg;
    // Loads one registered source's catalogue again from its server; throws with the reason when it fails.
    std::function<QCoro::Task<>(QString providerName)> reloadSource;
    // Opens a web address in the user's browser.
    std::function<void(const QUrl& url)> openUrl;
};

}  // namespace korvid::settings
