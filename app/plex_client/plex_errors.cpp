/*
 * Composes the what() text of the client's exceptions and keeps the parts as fields, so a handler
 * can test a status or kind without parsing text.
 */
#include "app/plex_client/plex_errors.h"

namespace korvid::plex {

// The base class is initialised before the members, so the text is complete before the reason and
// body are moved from. Both go into one arg call, so a "%3" inside the reason is not replaced.
PlexApiException::PlexApiException(int status, std::optional<QString> reasonPhrase, QString replyBody)
    : std::runtime_error(QStringLiteral("PlexApiException(statusCode: %1, reason: %2, body: %3)")
                             .arg(status)
                             .arg(reasonPhrase.value_or(QStringLiteral("null")), replyBody)
                             .toStdString()),
      statusCode(status),
      reason(std::move(reasonPhrase)),
      body(std::move(replyBody))
{
}

PlexMissingConnectionException::PlexMissingConnectionException(const QString& text)
    : std::runtime_error(QStringLiteral("PlexMissingConnectionException(%1)").arg(text).toStdString()), message(text)
{
}

PlexMissingItemException::PlexMissingItemException(const QString& text)
    : std::runtime_error(QStringLiteral("PlexMissingItemException(%1)").arg(text).toStdString()), message(text)
{
}

PlexTransportError::PlexTransportError(Kind errorKind, const QString& text)
    : std::runtime_error(text.toStdString()), kind(errorKind)
{
}

}  // namespace korvid::plex
