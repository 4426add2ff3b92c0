#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>

namespace korvid {

// What kind of failure an error is, decided once where it happens: the filters, the reports and the texts the
// user sees judge an error by its kind, never by words found in its text.
enum class ErrorKind {
    network,     // no connection, refused, reset, unreachable, time-out: worth a retry
    httpStatus,  // a server answered with a status we do not accept
    badReply,    // a server's answer arrived whole but could not be read
    other,       // classified, but none of the above (our own storage, stored data, ...)
};

// An error that carries its kind. The message never holds credentials in clear.
class ClassifiedError : public std::runtime_error {
public:
    ClassifiedError(ErrorKind kind, const QString& message, int httpStatus = 0)
        : std::runtime_error(message.toStdString()), _kind(kind), _httpStatus(httpStatus)
    {
    }

    ErrorKind errorKind() const { return _kind; }
    int httpStatus() const { return _httpStatus; }  // for httpStatus, else 0

private:
    ErrorKind _kind;
    int _httpStatus;
};

// An error as the hooks and screens get it: its text, and its kind when the error says so.
struct AppError {
    QString text;
    std::optional<ErrorKind> kind;  // none: only text (a library's or a framework's error)
    int httpStatus = 0;             // for httpStatus
    bool operator==(const AppError&) const = default;
};

// The kind's name in worker messages ("network", "httpStatus", "badReply", "other"), and back (none for an
// unknown name).
[[nodiscard]] QString errorKindName(ErrorKind kind);
[[nodiscard]] std::optional<ErrorKind> errorKindFromName(const QString& name);

// The error with its kind read from the exception's type where it has one.
[[nodiscard]] AppError classifyError(const QString& text, const std::exception_ptr& error);

// The one filter of errors the user cannot act on, which the error hooks drop. A classified error is judged by
// its kind: network errors, and HTTP statuses 403, 404, 500, 502 and 503. An unclassified one by the known
// texts; a status code counts there only as a number of its own ("HTTP 503", not "byte 5031").
[[nodiscard]] bool isIgnorableError(const AppError& error);

// A short text for the user that says what to do: retry for a network or server failure, check the address
// for an unreadable answer, check the user name and password for a refused login. An unclassified error keeps
// its own text.
[[nodiscard]] QString userErrorText(const AppError& error);

}  // namespace korvid
