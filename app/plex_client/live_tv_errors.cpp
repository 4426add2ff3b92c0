/*
 * Builds the exceptions of failed live-TV work: each constructor composes the text that what()
 * returns and keeps the raw parts in public fields, so a handler can read a status or message
 * without parsing the text.
 */
#include "app/plex_client/live_tv_errors.h"

#include "app/plex_client/live_tv_values.h"

namespace korvid::plex {

using live_values::flagText;

// The base class is initialised before the members, so the text is composed from `uris` and `text`
// before the moves below empty them.
PlexLiveTvEndpointException::PlexLiveTvEndpointException(QStringList uris, int status, QString text)
    : std::runtime_error(QStringLiteral("%1 (status %2) \u2013 attempted %3")
                             .arg(text)
                             .arg(status)
                             .arg(uris.join(QStringLiteral(", ")))
                             .toStdString()),
      attempted(std::move(uris)),
      statusCode(status),
      message(std::move(text))
{
}

PlexLiveTvDisabledException::PlexLiveTvDisabledException(LiveTvCapabilities found, int status, QString text)
    : std::runtime_error(QStringLiteral("%1 (status %2) \u2013 allowTuners=%3 hasDirectory=%4")
                             .arg(text)
                             .arg(status)
                             .arg(flagText(found.allowTuners), flagText(found.hasDirectory))
                             .toStdString()),
      capabilities(found),
      statusCode(status),
      message(std::move(text))
{
}

PlexLiveTvError::PlexLiveTvError(const QString& text) : std::runtime_error(text.toStdString()), message(text) {}

}  // namespace korvid::plex
