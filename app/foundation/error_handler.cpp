#include "app/foundation/error_handler.h"

#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"

#include <array>
#include <utility>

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
    handleTestError(logger, QString::fromUtf8(error.what()));
}

QString ErrorHandler::formatErrorMessage(const QString& text)
{
    if (text.contains(u"SocketException"))
        return QStringLiteral("Network connection error - check your internet connection.");
    if (text.contains(u"FormatException"))
        return QStringLiteral("Invalid data format received.");
    if (text.contains(u"Null check operator"))
        return QStringLiteral("Unexpected data format - please try again.");
    return QString(text).remove(QStringLiteral("Exception: ")).remove(QStringLiteral("Error: "));
}

QString ErrorHandler::formatProviderError(const QString& text)
{
    static const std::array<std::pair<const char16_t*, const char16_t*>, 8> kRules{{
        {u"Invalid statusCode: 511", u"Invalid username or password, authentication failed."},
        {u"Invalid statusCode: 404", u"Invalid URL - Not Found 404 error, check your URL."},
        {u"Invalid statusCode: 403", u"Access forbidden - check your credentials."},
        {u"Invalid statusCode: 500", u"Server error - try again later."},
        {u"Connection refused", u"Connection failed - check your network and URL."},
        {u"Connection failed", u"Connection failed - check your network and URL."},
        {u"timeout", u"Request timed out - check your connection."},
        {u"Timeout", u"Request timed out - check your connection."},
    }};
    for (const auto& [needle, message] : kRules) {
        if (text.contains(QStringView(needle)))
            return QString::fromUtf16(message);
    }
    return text;
}

}  // namespace korvid
