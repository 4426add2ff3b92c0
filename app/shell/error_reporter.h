#pragma once

#include "glaze/lifetime.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace glaze {
class Clock;
}

namespace korvid {
class Logger;
}

namespace korvid::shell {

// Where reports go. The endpoint comes from the build's configuration (the CMake cache variable
// KORVID_ERROR_REPORT_ENDPOINT, an https address serving "/error.php"); it has no default, and without one nothing
// is sent.
struct ErrorReporterConfig {
    QUrl endpoint;
    QList<QSslCertificate> extraTrustedCertificates;  // beside the system's (a test's own stand-in)
    int timeoutMs = 15'000;

    static ErrorReporterConfig fromBuild();
};

// What a report call completes with: the endpoint's reply, or the empty reply (status 200, no body, no headers)
// when nothing was sent. `error` says why a request that was made brought no reply (refused, reset, timed out).
struct ErrorReportReply {
    int statusCode = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString error;

    bool operator==(const ErrorReportReply&) const = default;
};

// The window's error reports (sendErrMsg): sends one error text to the endpoint when the user has switched error
// reporting on. A text equal to the last one handled (sent, or skipped while reporting was off) is not sent again.
// Texts are masked like log lines before they leave. Never fails towards the caller, and a call may be dropped
// without awaiting it. GUI thread only.
class ErrorReporter {
public:
    ErrorReporter(const Logger& logger, const glaze::Clock& clock, std::function<bool()> reportingEnabled,
                  ErrorReporterConfig config = ErrorReporterConfig::fromBuild());
    ~ErrorReporter();
    ErrorReporter(const ErrorReporter&) = delete;
    ErrorReporter& operator=(const ErrorReporter&) = delete;

    QCoro::Task<ErrorReportReply> sendErrMsg(QString text);

    // The last text handled, if any.
    [[nodiscard]] const std::optional<QString>& lastText() const { return _lastText; }

private:
    QCoro::Task<ErrorReportReply> post(QString text);

    const Logger& _logger;
    const glaze::Clock& _clock;
    std::function<bool()> _reportingEnabled;
    ErrorReporterConfig _config;
    std::optional<QString> _lastText;
    // Shared with requests in flight, so that a window closing mid-request does not pull it from under them.
    std::shared_ptr<QNetworkAccessManager> _network;
    glaze::Lifetime _lifetime;
};

}  // namespace korvid::shell
