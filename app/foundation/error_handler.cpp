/*
 * Turns errors into a raw log line and a short toast for the user. General errors go through
 * formatErrorMessage, a few text tests. XStream test failures go through formatProviderError,
 * which reads one rule table in two ways: by status for a classified HTTP error, by text for an
 * unclassified or network one. Other classified kinds take their words from userErrorText.
 */
#include "app/foundation/error_handler.h"

#include "app/foundation/classified_error.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"

#include <array>

namespace korvid {

void ErrorHandler::handleError(const Logger& logger, const QString& text, const QString& context)
{
    logger.printRaw(context.isEmpty() ? QStringLiteral("Error: ") + text
                                      : QStringLiteral("Error in ") + context + QStringLiteral(": ") + text);
    util::showToastLong(logger, formatErrorMessage(text));
}

void ErrorHandler::handleTestError(const Logger& logger, const QString& errorText)
{
    logger.printRaw(QStringLiteral("Error testing XStream: ") + errorText);
    util::showToastLong(logger, QStringLiteral("Failed to test XStream: ") + formatProviderError(errorText));
}

void ErrorHandler::handleTestError(const Logger& logger, const std::exception& error)
{
    const QString text = QString::fromUtf8(error.what());
    const auto* classified = dynamic_cast<const ClassifiedError*>(&error);
    if (!classified) {
        // The text overload logs and shows the toast itself, so going on past the return would
        // report the error twice.
        handleTestError(logger, text);
        return;
    }
    logger.printRaw(QStringLiteral("Error testing XStream: ") + text);
    util::showToastLong(logger,
                        QStringLiteral("Failed to test XStream: ") +
                            formatProviderError(AppError{text, classified->errorKind(), classified->httpStatus()}));
}

QString ErrorHandler::formatErrorMessage(const QString& text)
{
    if (text.contains(u"SocketException"))
        return QStringLiteral("Network connection error - check your internet connection.");
    if (text.contains(u"FormatException"))
        return QStringLiteral("Invalid data format received.");
    if (text.contains(u"Null check operator"))
        return QStringLiteral("Unexpected data format - please try again.");
    // Works on a copy, since remove edits in place, and strips every occurrence: "Exception:
    // Error: no file" becomes "no file".
    return QString(text).remove(QStringLiteral("Exception: ")).remove(QStringLiteral("Error: "));
}

namespace {

const char16_t* const kConnectionFailed = u"Connection failed - check your network and URL.";

// The provider-error rules in the order they are tried on a text. `status`: the HTTP status the rule stands for,
// which decides for an error that carries its kind.
struct ProviderRule {
    const char16_t* needle;
    // 0 marks a rule that is found by its text only.
    int status;
    const char16_t* message;
};
// The first match wins, so a text with both "Connection refused" and "timeout" reports the failed
// connection. Matching is case-sensitive, hence the two timeout rows.
constexpr std::array<ProviderRule, 8> kProviderRules{{
    {u"Invalid statusCode: 511", 511, u"Invalid username or password, authentication failed."},
    {u"Invalid statusCode: 404", 404, u"Invalid URL - Not Found 404 error, check your URL."},
    {u"Invalid statusCode: 403", 403, u"Access forbidden - check your credentials."},
    {u"Invalid statusCode: 500", 500, u"Server error - try again later."},
    {u"Connection refused", 0, kConnectionFailed},
    {u"Connection failed", 0, kConnectionFailed},
    {u"timeout", 0, u"Request timed out - check your connection."},
    {u"Timeout", 0, u"Request timed out - check your connection."},
}};

}  // namespace

QString ErrorHandler::formatProviderError(const QString& text)
{
    for (const ProviderRule& rule : kProviderRules) {
        if (text.contains(QStringView(rule.needle)))
            return QString::fromUtf16(rule.message);
    }
    return text;
}

QString ErrorHandler::formatProviderError(const AppError& error)
{
    if (!error.kind)
        return formatProviderError(error.text);
    switch (*error.kind) {
        case ErrorKind::httpStatus:
            for (const ProviderRule& rule : kProviderRules) {
                // AppError's status defaults to 0, which would otherwise match the "Connection
                // refused" row. 403 finds its row here, while 401 and 502 have none and go on to
                // userErrorText.
                if (rule.status != 0 && rule.status == error.httpStatus)
                    return QString::fromUtf16(rule.message);
            }
            return userErrorText(error);
        case ErrorKind::network: {
            // Worth a retry either way; a time-out says so in its own words.
            const QString byText = formatProviderError(error.text);
            // The text overload returns its input unchanged when no rule matches, so a difference
            // means a rule was found: "Read timeout" gives the time-out message, "Host
            // unreachable" the general connection one.
            return byText != error.text ? byText : QString::fromUtf16(kConnectionFailed);
        }
        case ErrorKind::badReply:
        case ErrorKind::other:
            return userErrorText(error);
    }
    return userErrorText(error);
}

}  // namespace korvid
