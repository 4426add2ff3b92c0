#pragma once

#include <QString>

namespace korvid::host {

// The updater: it only ever checks. It will read the feed address from the host's configuration, compare
// versions and tell the user, opening the release page; it never downloads or runs anything. Until a feed is
// configured a check only logs that there is none. GUI thread only.
class UpdaterController {
public:
    explicit UpdaterController(QString feedUrl) : _feedUrl(std::move(feedUrl)) {}

    void setAutomaticallyChecksForUpdates(bool on) { _automaticChecks = on; }
    [[nodiscard]] bool automaticallyChecksForUpdates() const { return _automaticChecks; }
    [[nodiscard]] const QString& feedUrl() const { return _feedUrl; }

    void checkForUpdates();

private:
    QString _feedUrl;
    bool _automaticChecks = false;
};

}  // namespace korvid::host
