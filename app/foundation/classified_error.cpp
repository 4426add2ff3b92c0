/*
 * Decides what an error means for the hooks and for the user. classifyError takes kind and status
 * from the exception's type, and isIgnorableError and userErrorText then judge by these. An error
 * without a kind is matched against known texts and status numbers by the first and keeps its own
 * text in the second. The name functions translate kinds through one shared table.
 */
#include "app/foundation/classified_error.h"

#include <algorithm>
#include <array>
#include <utility>

namespace korvid {

namespace {

// Texts of unclassified errors the user cannot act on, tested in this order.
constexpr std::array<const char16_t*, 16> kIgnoredTexts = {
    u"ClientException",
    u"SocketException",
    u"Failed host lookup",
    u"Connection refused",
    u"Connection closed",
    u"Connection reset",
    u"Network is unreachable",
    u"No route to host",
    u"OS Error: No such host",
    u"HttpException",
    u"HTTP request failed",
    u"TimeoutException",
    u"timed out",
    u"Image failed to load",
    u"Unable to load asset",
    u"Failed to load network image",
};

// 403 is also in kRefusedLogin, so isIgnorableError accepts it although userErrorText has a login
// text for it; a classified 401 or 511 is not ignored.
constexpr std::array<int, 5> kIgnoredStatuses = {404, 403, 500, 502, 503};

// Statuses that mean the server did not accept the login.
constexpr std::array<int, 3> kRefusedLogin = {401, 403, 511};

// Tries each occurrence until one stands free of neighbouring digits: in "byte 5031, HTTP 503" the
// first 503 is followed by 1, so the search goes on to the second, which counts.
bool containsNumber(const QString& text, int number)
{
    const QString digits = QString::number(number);
    for (qsizetype at = text.indexOf(digits); at >= 0; at = text.indexOf(digits, at + 1)) {
        const qsizetype end = at + digits.size();
        const bool digitBefore = at > 0 && text.at(at - 1).isDigit();
        const bool digitAfter = end < text.size() && text.at(end).isDigit();
        if (!digitBefore && !digitAfter)
            return true;
    }
    return false;
}

template <std::size_t N>
bool listed(const std::array<int, N>& statuses, int status)
{
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

// A kind without a row here is written as "other" and its name is not read back, so a new
// enumerator needs one.
constexpr std::array<std::pair<ErrorKind, const char16_t*>, 4> kKindNames = {{
    {ErrorKind::network, u"network"},
    {ErrorKind::httpStatus, u"httpStatus"},
    {ErrorKind::badReply, u"badReply"},
    {ErrorKind::other, u"other"},
}};

}  // namespace

QString errorKindName(ErrorKind kind)
{
    for (const auto& [known, name] : kKindNames) {
        if (known == kind)
            return QString::fromUtf16(name);
    }
    return QStringLiteral("other");
}

std::optional<ErrorKind> errorKindFromName(const QString& name)
{
    for (const auto& [kind, known] : kKindNames) {
        if (name == QStringView(known))
            return kind;
    }
    return std::nullopt;
}

AppError classifyError(const QString& text, const std::exception_ptr& error)
{
    AppError classified{text, std::nullopt, 0};
    if (!error)
        return classified;
    try {
        // Rethrowing is the way to learn the type behind an exception_ptr. The catch-all keeps
        // foreign exceptions from leaving this function and leaves the kind empty.
        std::rethrow_exception(error);
    } catch (const ClassifiedError& e) {
        classified.kind = e.errorKind();
        classified.httpStatus = e.httpStatus();
    } catch (...) {
    }
    return classified;
}

bool isIgnorableError(const AppError& error)
{
    if (error.kind) {
        // Each kind returns from the switch, so the texts below are tried only on unclassified
        // errors: a badReply whose text says "timed out" is not ignored.
        switch (*error.kind) {
            case ErrorKind::network:
                return true;
            case ErrorKind::httpStatus:
                return listed(kIgnoredStatuses, error.httpStatus);
            case ErrorKind::badReply:
            case ErrorKind::other:
                return false;
        }
    }
    for (const char16_t* needle : kIgnoredTexts) {
        if (error.text.contains(QStringView(needle)))
            return true;
    }
    return std::any_of(kIgnoredStatuses.begin(), kIgnoredStatuses.end(),
                       [&](int status) { return containsNumber(error.text, status); });
}

QString userErrorText(const AppError& error)
{
    if (!error.kind)
        return error.text;
    switch (*error.kind) {
        case ErrorKind::network:
            return QStringLiteral("The server could not be reached: check the connection and try again.");
        case ErrorKind::httpStatus:
            if (listed(kRefusedLogin, error.httpStatus)) {
                return QStringLiteral("Invalid username or password, authentication failed.");
            }
            if (error.httpStatus == 404)
                return QStringLiteral("Invalid URL - Not Found 404 error, check your URL.");
            return QStringLiteral("The server answered with an error (HTTP %1): try again later.")
                .arg(error.httpStatus);
        case ErrorKind::badReply:
            return QStringLiteral("The server's answer could not be read: check the server address and try again.");
        case ErrorKind::other:
            return error.text;
    }
    return error.text;
}

}  // namespace korvid
