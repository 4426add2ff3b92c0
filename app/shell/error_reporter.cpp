/*
 * Sends an error text as a JSON POST and turns whatever happens into an ErrorReportReply.
 * sendErrMsg decides whether a text goes out at all, by emptiness, the user's setting and the last
 * text handled; post checks the endpoint, builds the request and waits for the answer under a time
 * limit. The wait may outlast the reporter, so post copies what it needs into its own frame first
 * and asks the lifetime watch before it touches a member afterwards.
 */
#include "app/shell/error_reporter.h"

#include "app/foundation/error_report_endpoint.h"
#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/records/json.h"
#include "glaze/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <QCoroNetworkReply>

namespace korvid::shell {

namespace {

// A reply body is read up to this size; the endpoint answers a few bytes.
constexpr qint64 kMaxReplyBytes = 64 * 1024;

}  // namespace

ErrorReporterConfig ErrorReporterConfig::fromBuild()
{
    return ErrorReporterConfig{QUrl(errorReportEndpoint()), {}, 15'000};
}

ErrorReporter::ErrorReporter(const Logger& logger, const glaze::Clock& clock, std::function<bool()> reportingEnabled,
                             ErrorReporterConfig config)
    : _logger(logger),
      _clock(clock),
      _reportingEnabled(std::move(reportingEnabled)),
      _config(std::move(config)),
      _network(std::make_shared<QNetworkAccessManager>())
{
}

ErrorReporter::~ErrorReporter()
{
    // Tells a post() still waiting for its reply that the members, the logger reference among
    // them, are gone.
    _lifetime.end();
}

QCoro::Task<ErrorReportReply> ErrorReporter::sendErrMsg(QString text)
{
    if (text.isEmpty()) {
        _logger.logI(QStringLiteral("Not sending empty error message to network"));
        co_return ErrorReportReply{};
    }
    // The setting is asked on each call, so a change counts from the next text on; an empty
    // function means off. The log line appears once for a run of equal texts.
    if (!_reportingEnabled || !_reportingEnabled()) {
        if (_lastText != text) {
            _logger.logI(QStringLiteral("Skipping error telemetry (disabled): ") + text);
            _lastText = text;
        }
        co_return ErrorReportReply{};
    }
    // Only the latest text is compared: A, B, A sends three reports, A, A sends one.
    if (_lastText == text) {
        _logger.logI(QStringLiteral("Not sending ") + text + QStringLiteral(" to network, same as last time"));
        co_return ErrorReportReply{};
    }
    _logger.logI(QStringLiteral("sendErrMsg: ") + text);
    // Set before the wait, so that an equal text arriving while the request is in flight is not
    // sent twice. A failed request leaves it set too, so the same text is not retried.
    _lastText = text;
    co_return co_await post(std::move(text));
}

QCoro::Task<ErrorReportReply> ErrorReporter::post(QString text)
{
    if (_config.endpoint.isEmpty()) {
        _logger.logI(QStringLiteral("sendErrMsg: no error-report endpoint is configured; nothing sent"));
        co_return ErrorReportReply{};
    }
    // Unlike a missing endpoint, which gives the empty reply with status 200, a wrong one is
    // reported as a failure: status 0 and an error text.
    if (_config.endpoint.scheme() != u"https" || !_config.endpoint.isValid()) {
        _logger.logI(QStringLiteral("send_error failed: the error-report endpoint is not an https address"));
        co_return ErrorReportReply{0, {}, {}, QStringLiteral("the error-report endpoint is not an https address")};
    }
    QUrl url = _config.endpoint;
    // Replaces whatever path the configured endpoint has.
    url.setPath(QStringLiteral("/error.php"));
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json; charset=UTF-8");
    if (!_config.extraTrustedCertificates.isEmpty()) {
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(_config.extraTrustedCertificates);
        request.setSslConfiguration(ssl);
    }
    // Error texts often quote addresses with credentials: the report carries the masked text.
    Json body = Json::object();
    body["msg"] = utf8(_logger.mask(text));
    body["buildTime"] = utf8(buildTime());
    body["deviceInfo"] = "";

    // From here to the wait, everything used after it is copied out of the members. The shared
    // manager must stay alive because it is the parent of the reply and would delete it.
    const int timeoutMs = _config.timeoutMs;
    const std::shared_ptr<QNetworkAccessManager> network = _network;
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    QPointer<QNetworkReply> reply = network->post(request, QByteArray::fromStdString(body.dump()));
    const std::unique_ptr<glaze::Timer> limit = _clock.createTimer();
    limit->setSingleShot(true);
    // Aborting finishes the reply with OperationCanceledError, which wakes the wait below.
    QObject::connect(limit.get(), &glaze::Timer::timeout, reply, [reply] {
        if (reply)
            reply->abort();
    });
    limit->start(timeoutMs);
    co_await qCoro(reply.data()).waitForFinished();
    limit->stop();

    ErrorReportReply result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status means that the server answered, so an HTTP error such as 500 lands here as well,
    // with its code and body and no error text.
    if (status.isValid()) {
        result.statusCode = status.toInt();
        result.body = reply->read(kMaxReplyBytes);
        result.headers = reply->rawHeaderPairs();
    } else {
        result.statusCode = 0;
        // The only abort is the one from the timer, so a cancelled request is told as a time-out,
        // by default "no answer within 15000 ms".
        result.error = reply->error() == QNetworkReply::OperationCanceledError
                           ? QStringLiteral("no answer within %1 ms").arg(timeoutMs)
                           : reply->errorString();
        if (!lifetime.ended())
            _logger.logI(QStringLiteral("send_error failed: ") + result.error);
    }
    reply->deleteLater();
    co_return result;
}

}  // namespace korvid::shell
