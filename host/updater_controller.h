#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace korvid::host {

// What the updater tells the user: a short text and, when a newer release exists, its page.
struct UpdateNotice {
    QString text;
    std::optional<QUrl> releasePage;
    bool operator==(const UpdateNotice&) const = default;
};

// The updater: it only ever checks. The feed address comes from the host's configuration (`updateFeedURL`;
// there is no built-in address). The feed is a small JSON object, {"version": "<x.y.z>", "releasePage":
// "https://..."}; when its version is newer than this build's, the user gets a notice that offers to open the
// release page. Nothing is ever downloaded or run. GUI thread only.
class UpdaterController : public QObject {
    Q_OBJECT
public:
    enum class Outcome { NoFeed, RefusedFeed, Failed, UpToDate, UpdateAvailable };
    // How a check was asked for: a check the user asked for also reports "up to date" and failures.
    enum class Trigger { Automatic, User };
    using NoticePresenter = std::function<void(const UpdateNotice&)>;

    // A feed larger than this is not a feed.
    static constexpr qint64 kMaxFeedBytes = 64 * 1024;
    static constexpr int kTimeoutMs = 15000;

    // feedUrl: from the configuration, empty when none; currentVersion: this build's version ("0.1.0").
    UpdaterController(QString feedUrl, QString currentVersion, QObject* parent = nullptr);
    ~UpdaterController() override;

    void setAutomaticallyChecksForUpdates(bool on) { _automaticChecks = on; }
    [[nodiscard]] bool automaticallyChecksForUpdates() const { return _automaticChecks; }
    [[nodiscard]] const QString& feedUrl() const { return _feedUrl; }

    // Starts a check; a check already running is left to finish instead. checkFinished follows.
    void checkForUpdates(Trigger trigger = Trigger::Automatic);
    // Replaces the standard notice (a message box with a button that opens the release page).
    void setNoticePresenter(NoticePresenter presenter) { _presenter = std::move(presenter); }

    // Where the feed may be: https, or plain http on this machine only (a local feed), so nobody on the way can
    // change what the notice says. A release page must be https.
    [[nodiscard]] static bool acceptableFeedAddress(const QUrl& address);
    [[nodiscard]] static bool acceptableReleasePage(const QUrl& address);

Q_SIGNALS:
    void checkFinished(korvid::host::UpdaterController::Outcome outcome);

private:
    void finishCheck(QNetworkReply* reply);
    void finish(Outcome outcome, const QString& logText, const UpdateNotice& notice);

    const QString _feedUrl;
    const QString _currentVersion;
    bool _automaticChecks = false;
    Trigger _trigger = Trigger::Automatic;
    NoticePresenter _presenter;
    QNetworkAccessManager* _network = nullptr;
    QPointer<QNetworkReply> _running;
};

}  // namespace korvid::host
