#include "app/shell/error_filter.h"

#include "app/caches/cache_error.h"
#include "glaze/clock.h"

#include <array>

namespace korvid::shell {

namespace {

// Texts of errors the user cannot act on; the start-up hooks drop them.
constexpr std::array<const char16_t*, 21> kIgnoredTexts = {
    u"ClientException",     u"SocketException",         u"Failed host lookup",
    u"Connection refused",  u"Connection closed",       u"Connection reset",
    u"Network is unreachable", u"No route to host",     u"OS Error: No such host",
    u"HttpException",       u"HTTP request failed",     u"404",
    u"403",                 u"500",                     u"502",
    u"503",                 u"TimeoutException",        u"timed out",
    u"Image failed to load", u"Unable to load asset",   u"Failed to load network image",
};

constexpr std::array<int, 5> kIgnoredStatuses = {404, 403, 500, 502, 503};

}  // namespace

AppError classifyError(const QString& text, const std::exception_ptr& error)
{
    AppError classified{text, std::nullopt, 0};
    if (!error)
        return classified;
    try {
        std::rethrow_exception(error);
    } catch (const CacheError& e) {
        switch (e.kind()) {
        case CacheError::Kind::network:
            classified.kind = ErrorKind::network;
            break;
        case CacheError::Kind::httpStatus:
            classified.kind = ErrorKind::httpStatus;
            classified.httpStatus = e.status();
            break;
        case CacheError::Kind::format:
        case CacheError::Kind::storage:
            classified.kind = ErrorKind::other;
            break;
        }
    } catch (...) {
    }
    return classified;
}

bool ErrorFilter::shouldIgnoreError(const AppError& error)
{
    if (error.kind) {
        switch (*error.kind) {
        case ErrorKind::network:
            return true;
        case ErrorKind::httpStatus:
            return std::find(kIgnoredStatuses.begin(), kIgnoredStatuses.end(), error.httpStatus)
                   != kIgnoredStatuses.end();
        case ErrorKind::other:
            return false;
        }
    }
    for (const char16_t* needle : kIgnoredTexts) {
        if (error.text.contains(QStringView(needle)))
            return true;
    }
    return false;
}

bool ErrorFilter::shouldReportError(const QString& text)
{
    const std::int64_t now = _clock.nowMs();
    if (_lastReportedError == text && now - _lastReportedErrorTime < kRepeatWindowMs)
        return false;
    _lastReportedError = text;
    _lastReportedErrorTime = now;
    return true;
}

}  // namespace korvid::shell
