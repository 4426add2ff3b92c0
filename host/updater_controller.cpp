/*
 * Fetches a small JSON feed, compares its version with the running one and reports an Outcome.
 * checkForUpdates vets the address and starts one asynchronous request; the reply's finished
 * signal leads to finishCheck, which judges status, size and content. Both hand their result to
 * finish, which logs it, may show a notice and emits checkFinished. _running marks the request in
 * flight and is cleared before the result is reported, so a slot on checkFinished can start the
 * next check. _trigger holds who is waiting for the answer and is read only at the end.
 */
#include "host/updater_controller.h"

#include "host/native_shared/shared_utilities.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QVersionNumber>

namespace korvid::host {

namespace {

// The whole text must be a version ("1.2.3"); "1.2.3-beta" or "latest" is not one.
std::optional<QVersionNumber> versionFrom(const QString& text)
{
    // fromString stores in end the index where parsing stopped. For "1.2.3-beta" that is 5 of 10
    // characters, so the text is refused; an empty text gives a null version.
    qsizetype end = 0;
    const QVersionNumber version = QVersionNumber::fromString(text, &end);
    if (version.isNull() || end != text.size())
        return std::nullopt;
    return version;
}

bool isLoopback(const QString& host)
{
    // QHostAddress parses literal addresses only and looks no names up, so "localhost" needs its
    // own test; another host name gives a null address and counts as remote.
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Only the scheme and host go to the log: the configured address may carry a token.
QString logForm(const QUrl& address)
{
    return address.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// A message box of the host's own; the release page opens in the user's browser.
void showNotice(const UpdateNotice& notice)
{
    // The box has no parent, so WA_DeleteOnClose is what frees it. open() returns at once, which
    // is why the box lives on the heap.
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Software Update"), notice.text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (notice.releasePage) {
        QPushButton* open = box->addButton(QStringLiteral("Open Release Page"), QMessageBox::AcceptRole);
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        // The page is copied into the lambda: notice is gone by the time the user clicks.
        QObject::connect(open, &QPushButton::clicked,
                         [page = *notice.releasePage] { QDesktopServices::openUrl(page); });
    } else {
        box->addButton(QMessageBox::Ok);
    }
    box->open();
}

}  // namespace

UpdaterController::UpdaterController(QString feedUrl, QString currentVersion, QObject* parent)
    : QObject(parent),
      _feedUrl(std::move(feedUrl)),
      _currentVersion(std::move(currentVersion)),
      _presenter(showNotice),
      _network(new QNetworkAccessManager(this))
{
}

UpdaterController::~UpdaterController() = default;

bool UpdaterController::acceptableFeedAddress(const QUrl& address)
{
    // A relative address such as "feed.json" is valid to QUrl but has no host, hence the second
    // test.
    if (!address.isValid() || address.host().isEmpty())
        return false;
    const QString scheme = address.scheme().toLower();
    return scheme == u"https" || (scheme == u"http" && isLoopback(address.host()));
}

bool UpdaterController::acceptableReleasePage(const QUrl& address)
{
    // There is no loopback exception here: a plain http page on this machine is refused as well.
    return address.isValid() && !address.host().isEmpty() && address.scheme().toLower() == u"https";
}

void UpdaterController::checkForUpdates(Trigger trigger)
{
    // A user's request that meets a running automatic check takes that check over, so its result
    // is shown; an automatic request never silences a user's.
    if (_running) {
        if (trigger == Trigger::User)
            _trigger = trigger;
        return;
    }
    _trigger = trigger;
    // This outcome and the refusal below are reported before checkForUpdates returns, so a
    // listener must be connected before the call.
    if (_feedUrl.trimmed().isEmpty()) {
        finish(
            Outcome::NoFeed, QStringLiteral("Updater: no update feed configured"),
            UpdateNotice{QStringLiteral("Update checks are not set up: no update feed is configured."), std::nullopt});
        return;
    }
    // StrictMode makes a malformed address invalid instead of repairing it.
    const QUrl feed(_feedUrl.trimmed(), QUrl::StrictMode);
    if (!acceptableFeedAddress(feed)) {
        finish(
            Outcome::RefusedFeed, QStringLiteral("Updater: refused the update feed address (https only)"),
            UpdateNotice{QStringLiteral("The update feed must be an https address. No check was made."), std::nullopt});
        return;
    }
    SharedUtilities::logInfo(QStringLiteral("Updater: checking ") + logForm(feed));
    QNetworkRequest request(feed);
    // The limit is on time without any data moving, not on the whole transfer; when it expires the
    // reply finishes with an error.
    request.setTransferTimeout(kTimeoutMs);
    // Under this policy each redirect waits for redirectAllowed, so the handler below can hold the
    // target to the same rule as the first address. Aborting still emits finished, which turns a
    // refused redirect into a failed check.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply* reply = _network->get(request);
    _running = reply;
    connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (acceptableFeedAddress(target))
            Q_EMIT reply->redirectAllowed();
        else
            reply->abort();
    });
    // Stops an oversized body while it is still arriving: 65,536 bytes pass, one more aborts.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > kMaxFeedBytes)
            reply->abort();
    });
    // The reply belongs to this object's network manager: it goes with the controller, and this connection too.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishCheck(reply); });
}

void UpdaterController::finishCheck(QNetworkReply* reply)
{
    // The reply is still emitting finished, so it may not be deleted here; it stays readable until
    // control returns to the event loop.
    reply->deleteLater();
    // deleteLater alone would leave _running set for now, and a check started from checkFinished
    // would be taken for a duplicate.
    _running.clear();
    const UpdateNotice failed{
        QStringLiteral("Could not check for updates. Check the network connection and try again later."), std::nullopt};
    // Without an HTTP answer the attribute is empty and status becomes 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        finish(Outcome::Failed,
               QStringLiteral("Updater: check failed: %1 (HTTP %2)").arg(reply->errorString()).arg(status), failed);
        return;
    }
    // Asking for one byte over the limit tells a body of exactly 64 KB from a longer one.
    const QByteArray body = reply->read(kMaxFeedBytes + 1);
    if (body.size() > kMaxFeedBytes) {
        finish(Outcome::Failed, QStringLiteral("Updater: check failed: the feed is larger than 64 KB"), failed);
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Broken JSON gives an empty object and missing keys give empty strings, so the lines up to
    // the joint test below need no checks of their own.
    const QJsonObject feed = document.object();
    const std::optional<QVersionNumber> latest = versionFrom(feed.value(QStringLiteral("version")).toString());
    const QUrl page(feed.value(QStringLiteral("releasePage")).toString(), QUrl::StrictMode);
    if (error.error != QJsonParseError::NoError || !document.isObject() || !latest || !acceptableReleasePage(page)) {
        finish(Outcome::Failed,
               QStringLiteral("Updater: check failed: the feed is not a version with an https release page"), failed);
        return;
    }
    // Segments compare as numbers, so 1.10.0 is newer than 1.9.0. When _currentVersion is not a
    // plain version, current is empty and the feed's version is offered.
    const std::optional<QVersionNumber> current = versionFrom(_currentVersion);
    if (current && *latest <= *current) {
        finish(Outcome::UpToDate, QStringLiteral("Updater: up to date (%1)").arg(_currentVersion),
               UpdateNotice{QStringLiteral("Korvid %1 is the newest version.").arg(_currentVersion), std::nullopt});
        return;
    }
    const QString newest = latest->toString();
    finish(Outcome::UpdateAvailable, QStringLiteral("Updater: Korvid %1 is available").arg(newest),
           UpdateNotice{QStringLiteral("Korvid %1 is available (you have %2).").arg(newest, _currentVersion), page});
}

void UpdaterController::finish(Outcome outcome, const QString& logText, const UpdateNotice& notice)
{
    SharedUtilities::logInfo(logText);
    // An automatic check speaks up only when there is something new.
    const bool tell = outcome == Outcome::UpdateAvailable || _trigger == Trigger::User;
    if (tell && _presenter)
        _presenter(notice);
    Q_EMIT checkFinished(outcome);
}

}  // namespace korvid::host
