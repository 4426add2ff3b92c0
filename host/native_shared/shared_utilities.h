#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <source_location>

namespace korvid::host {

// The program's version entries (what a bundle's information entries hold elsewhere); empty when unknown.
struct BundleInfo {
    QString shortVersion;  // e.g. "0.1.0"
    QString version;       // the build number

    // This build's entries.
    [[nodiscard]] static BundleInfo current();
    bool operator==(const BundleInfo&) const = default;
};

// Helpers every host class uses. Any thread.
class SharedUtilities {
public:
    // Information, warning and error lines; each names this helper's own place as its location.
    static void logInfo(const QString& message, const QString& context = {});
    static void logW(const QString& message, const QString& context = {});
    static void logE(const QString& message, const QString& context = {});

    // Writes the player engine's pending error as an error line ("VLC Error: ...") located at `where` and
    // returns the error text; none (and nothing written) when the engine has no error pending or does not run.
    static std::optional<QString> handleVLCError(const QString& context = {},
                                                 const std::source_location& where = std::source_location::current());

    // The player engine says whether its libVLC instance lives. libVLC keeps its last error per thread in storage
    // that exists only while an instance does; reading it (or clearing it) otherwise reaches another library's
    // thread data.
    static void setVLCEngineRunning(bool running);

    // "Korvid/<version> (Linux; Build <build>)", with "1.0" and "1" for missing entries.
    static QString getUserAgent(const BundleInfo& bundle = BundleInfo::current());

    // Runs job now when called on the GUI thread, else queues it there and returns at once.
    static void ensureMainThread(std::function<void()> job);
};

}  // namespace korvid::host
