/*
 * Asks a DVR to record a programme or its series. scheduleRecording resolves the DVR and builds
 * two paths with one set of parameters; postLiveTv posts to the first and turns to the second only
 * after a 404.
 */
#include "app/plex_client/live_tv_client.h"
#include "app/plex_client/plex_errors.h"

namespace korvid::plex {

QCoro::Task<> PlexLiveTvClient::postLiveTv(PlexServer server, QString primaryPath, QString fallbackPath,
                                           QueryPairs pairs)
{
    const PlexTarget primary = serverTarget(server, primaryPath, pairs);
    trace(QStringLiteral("Plex Live TV: POST ") + primary.uri.toString());
    int failedStatus = 0;
    try {
        co_await _http.post(primary);
        co_return;
    } catch (const PlexApiException& error) {
        // Any status but 404 is final: it is traced and rethrown, and the fallback is not tried.
        if (error.statusCode != 404) {
            trace(QStringLiteral("Plex Live TV: POST %1 failed status %2")
                      .arg(primary.uri.toString())
                      .arg(error.statusCode),
                  error);
            throw;
        }
        // C++ allows no co_await inside a catch handler, so the status is kept and the second
        // request is sent after it.
        failedStatus = error.statusCode;
    }
    const PlexTarget fallback = serverTarget(server, fallbackPath, pairs);
    trace(QStringLiteral("Plex Live TV: POST primary %1, trying fallback %2")
              .arg(failedStatus)
              .arg(fallback.uri.toString()));
    // Nothing catches a failure here, so the caller sees the fallback's error, not the first 404.
    co_await _http.post(fallback);
}

QCoro::Task<> PlexLiveTvClient::scheduleRecording(PlexServer server, PlexProgram program, std::optional<QString> dvrId,
                                                  bool series)
{
    const PlexDvr dvr = co_await requireDvr(server, dvrId);
    const QString dvrKey = requireDvrKey(dvr);
    const QString programId = !program.id.isEmpty() ? program.id : program.ratingKey.value_or(QString());
    const QueryPairs pairs{
        {QStringLiteral("channelIdentifier"), program.channelIdentifier},
        {QStringLiteral("type"), series ? QStringLiteral("series") : QStringLiteral("single")},
        {QStringLiteral("start"), QString::number(program.beginsAt.toSecsSinceEpoch())},
        {QStringLiteral("end"), QString::number(program.endsAt.toSecsSinceEpoch())},
    };
    // With programme id "42" and DVR key "7" the short path becomes
    // "/livetv/dvrs/7/programs/42/setRecording".
    const QString programs = programId.isEmpty() ? QStringLiteral("/programs/setRecording")
                                                 : QStringLiteral("/programs/%1/setRecording").arg(programId);
    // The server's long form first, whatever the host; the short form only where the long one is unknown.
    const QString longBase = QStringLiteral("/livetv/servers/%1/dvrs/%2").arg(server.clientIdentifier, dvrKey);
    const QString shortBase = QStringLiteral("/livetv/dvrs/%1").arg(dvrKey);
    // Both paths must be complete before this call, because it moves `server` away and the long
    // one reads its identifier.
    co_await postLiveTv(std::move(server), longBase + programs, shortBase + programs, pairs);
}

}  // namespace korvid::plex
