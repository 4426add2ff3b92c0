/*
 * Tunes a live channel through one of a server's DVRs and finds the session that belongs to that
 * tune, all under one overall deadline. playChannel sets the deadline and hands over to tune,
 * which picks a DVR and posts the tune request with freshly made ids. The session is then sought
 * in a fixed order: in the tune reply, in repeated polls of the background session list, and in
 * one last read of that list without the ids in the query. The ids tie these steps together, since
 * findTuneSession matches every reply against them. The first path found goes to buildStream;
 * without one the call ends in PlexLiveTvError.
 */
#include "app/plex_client/live_tv_client.h"
#include "app/plex_client/plex_client_profile.h"
#include "app/plex_client/plex_errors.h"
#include "app/plex_client/plex_json.h"
#include "glaze/clock.h"

namespace korvid::plex {

using namespace plex_json;

namespace {

const QString kBackgroundSessionsPath = QStringLiteral("/status/sessions/background");
const QString kSessionIdHeader = QStringLiteral("X-Plex-Session-Id");
const QString kSessionIdentifierHeader = QStringLiteral("X-Plex-Session-Identifier");
const QString kPlaybackSessionIdHeader = QStringLiteral("X-Plex-Playback-Session-Id");
const QString kPlaybackIdHeader = QStringLiteral("X-Plex-Playback-Id");

// Joins the parameter names without their values, in query order: a=1 and b=2 give "a, b".
QString names(const QueryPairs& query)
{
    QStringList list;
    for (const auto& [name, value] : query)
        list << name;
    return list.join(QStringLiteral(", "));
}

QString describeDvr(const PlexDvr& dvr)
{
    return QStringLiteral("name=\"%1\", key=\"%2\", uuid=\"%3\"")
        .arg(dvr.name, dvr.key.value_or(QStringLiteral("null")), dvr.uuid);
}

// Shortens a message of several lines for an exception text; a message without a line break comes
// back whole.
QString firstLine(const char* text)
{
    return QString::fromUtf8(text).section(u'\n', 0, 0);
}

// A poll waits longer after each attempt: 1,000 ms after the first, 3,000 ms after the ninth.
int pollPauseMs(int attempt)
{
    return 750 + 250 * attempt;
}

}  // namespace

// The question is capped at 1 ms because only zero or not zero matters: zero means the deadline
// has passed.
void PlexLiveTvClient::throwWhenExpired(Deadline deadline) const
{
    if (remainingMs(deadline, 1) == 0)
        throw PlexLiveTvError(kNoSessionMessage);
}

QCoro::Task<PlexStream> PlexLiveTvClient::playChannel(PlexServer server, QString channelId, QString channelIdentifier,
                                                      std::optional<QString> dvrId)
{
    // Fixed once as a point in time and passed down, so every later step draws on the same budget
    // instead of starting a limit of its own.
    const Deadline deadline{nowMs() + kTuneLimitMs};
    try {
        auto tuning =
            tune(std::move(server), std::move(channelId), std::move(channelIdentifier), std::move(dvrId), deadline);
        // The await has to stay inside the try: an exception thrown in tune comes out when its
        // task is awaited, and only here can the handler below catch it.
        co_return co_await std::move(tuning);
    } catch (const PlexTransportError& error) {
        // A request cut short by the overall limit means no session came in time.
        if (remainingMs(deadline, kTuneLimitMs) > 0)
            throw;
        // Reached only when the limit is used up. The transport error is kept in the trace, and
        // control leaves the handler for the throw below.
        trace(QStringLiteral("playChannel: no live session within %1 ms (%2)")
                  .arg(kTuneLimitMs)
                  .arg(QString::fromUtf8(error.what())));
    }
    throw PlexLiveTvError(kNoSessionMessage);
}

// The arguments are taken by value because this coroutine suspends several times; a reference to a
// caller's temporary could dangle by the time it resumes.
QCoro::Task<PlexStream> PlexLiveTvClient::tune(PlexServer server, QString channelId, QString channelIdentifier,
                                               std::optional<QString> dvrId, Deadline deadline)
{
    const QString rule(40, u'=');
    trace(rule);
    trace(QStringLiteral("playChannel called:"));
    trace(QStringLiteral("  channelId: ") + channelId);
    trace(QStringLiteral("  channelIdentifier: ") + channelIdentifier);
    trace(QStringLiteral("  dvrId: ") + dvrId.value_or(QStringLiteral("null")));
    trace(rule);

    const std::vector<PlexDvr> dvrs = co_await listDvrs(server);
    trace(QStringLiteral("Found %1 DVRs").arg(dvrs.size()));
    for (std::size_t i = 0; i < dvrs.size(); ++i)
        trace(QStringLiteral("  DVR[%1]: ").arg(i) + describeDvr(dvrs[i]));
    // The fallback to dvrs.front() below relies on the list not being empty.
    if (dvrs.empty())
        throw PlexMissingItemException(QStringLiteral("No Plex DVR tuners available for this server"));
    // Matches on the uuid, not the key. Without a dvrId the test fails for each DVR, and an
    // unknown one matches nothing, so both end at the first DVR. With uuids "a" and "b", a dvrId
    // of "b" picks the second, while "c" or none picks the first.
    const auto chosen =
        std::find_if(dvrs.begin(), dvrs.end(), [&](const PlexDvr& dvr) { return dvrId && dvr.uuid == *dvrId; });
    const PlexDvr& dvr = chosen == dvrs.end() ? dvrs.front() : *chosen;
    // The tune path is built from the DVR's key, although the choice above went by uuid.
    const QString dvrKey = requireDvrKey(dvr);
    trace(QStringLiteral("Selected DVR: ") + describeDvr(dvr));

    const PlexHeaders headers = _http.buildHeaders(plexNativeClientOverrides());
    const QString* client = headers.find(QStringLiteral("X-Plex-Client-Identifier"));
    // One set of ids serves the whole tune: the polls must look for the same values that the POST
    // sends. A missing client identifier becomes an empty text.
    const TuneIds ids{_newUuid(), _newUuid(), _newUuid(), client ? *client : QString()};
    trace(QStringLiteral("Generated IDs:"));
    trace(QStringLiteral("  Session ID: ") + ids.sessionId);
    trace(QStringLiteral("  Playback Session ID: ") + ids.playbackSessionId);
    trace(QStringLiteral("  Playback ID: ") + ids.playbackId);

    // The session id goes out under two names, X-Plex-Session-Id and X-Plex-Session-Identifier;
    // the poll query repeats the same four pairs.
    const QueryPairs tuneQuery = headerQuery(server, headers,
                                             {{kSessionIdHeader, ids.sessionId},
                                              {kPlaybackSessionIdHeader, ids.playbackSessionId},
                                              {kPlaybackIdHeader, ids.playbackId},
                                              {kSessionIdentifierHeader, ids.sessionId}});
    const QString tunePath = QStringLiteral("/livetv/dvrs/%1/channels/%2/tune").arg(dvrKey, channelId);
    const PlexTarget tuneTarget = serverTarget(server, tunePath, tuneQuery);
    trace(QStringLiteral("Tune endpoint: ") + tuneTarget.uri.toString());
    trace(QStringLiteral("Query parameters include: ") + names(tuneQuery));
    trace(QStringLiteral("Making POST request to tune endpoint..."));
    // Listing the DVRs may have used up the limit; stopping here avoids asking the server to tune
    // for a call that has already run out of time.
    throwWhenExpired(deadline);
    PlexReply tuned;
    try {
        // The request gets the client's usual timeout or the time left, whichever is shorter. The
        // client stays in a local so that it outlives the awaited request.
        const PlexHttpClient tuneClient = _http.withTimeout(remainingMs(deadline, PlexHttpClient::kTimeoutMs));
        auto posting = tuneClient.post(tuneTarget);
        tuned = co_await std::move(posting);
    } catch (const std::exception& error) {
        // The trace gets the full message, the exception only its first line. A POST cut short by
        // the overall limit ends here too, so it is reported as a failed tune and not with
        // kNoSessionMessage.
        trace(QStringLiteral("Tune POST failed: ") + QString::fromUtf8(error.what()));
        throw PlexLiveTvError(QStringLiteral("Unable to tune to channel.\nPOST %1 failed: %2\n\nThe channel may not "
                                             "be available for streaming, or there may be a server issue.")
                                  .arg(tunePath, firstLine(error.what())));
    }
    trace(QStringLiteral("Tune POST successful! Status: %1").arg(tuned.status));

    std::optional<QString> path;
    // The reply is only a shortcut to the session path. An empty body, an unreadable one or one
    // without this tune's session leaves path unset, and the search goes on with the polls.
    if (!tuned.body.isEmpty()) {
        // Counts UTF-16 units after decoding, not bytes: a body with one "é" is one shorter here
        // than its UTF-8 size.
        trace(QStringLiteral("Tune response body length: %1").arg(QString::fromUtf8(tuned.body).size()));
        try {
            const Json reply =
                parseOutsideJson(std::string_view(tuned.body.constData(), static_cast<std::size_t>(tuned.body.size())));
            // Thrown to reach the handler just below, so that valid JSON of the wrong shape is
            // treated like a body that does not parse.
            if (!reply.is_object())
                throw FormatError("the tune reply is not an object");
            path = findTuneSession(mediaContainer(reply), ids).path;
            if (path)
                trace(QStringLiteral("\u2705 Found session path in tune reply: ") + *path);
        } catch (const std::exception& error) {
            trace(QStringLiteral("Non-JSON tune response or parse error: ") + QString::fromUtf8(error.what()));
        }
    }
    if (!path) {
        // Stands outside the try above, whose handler would swallow the exception and let the tune
        // go on after its deadline.
        throwWhenExpired(deadline);
        trace(QStringLiteral("Waiting 1.5 seconds before polling for session..."));
        // The delay is cut to the time left, so it cannot run on past the deadline.
        co_await _clock.sleep(remainingMs(deadline, kFirstPollDelayMs));
        path = co_await pollSessionPath(server, ids, deadline);
    }
    if (!path) {
        trace(QStringLiteral("Trying to fetch all background sessions once..."));
        path = co_await scanSessions(server, ids, deadline);
    }
    if (!path) {
        // A stream of some other address would only fail later in the player, or show another player's session.
        trace(QStringLiteral("\u274C No live session of this tune; giving up"));
        throw PlexLiveTvError(kNoSessionMessage);
    }
    trace(QStringLiteral("playChannel: session path = ") + *path);
    // The server can be moved here because this is its last use; the poll and the scan above each
    // got their own copy.
    auto building = buildStream(std::move(server), ids, *path, deadline);
    co_return co_await std::move(building);
}

// Reads the session list once and matches it against the ids. Exceptions pass through, since the
// callers treat a failure differently: the poll goes on to its next attempt, the scan gives up.
// `what` only labels the trace.
QCoro::Task<SessionSearch> PlexLiveTvClient::lookForSession(PlexTarget target, TuneIds ids, Deadline deadline,
                                                            QString what)
{
    // Computed anew for each read, so later reads get shorter timeouts as the deadline nears.
    const PlexHttpClient bounded = _http.withTimeout(remainingMs(deadline, PlexHttpClient::kTimeoutMs));
    auto fetching = bounded.get(std::move(target));
    const PlexReply reply = co_await std::move(fetching);
    const SessionSearch found = findTuneSession(mediaContainer(PlexHttpClient::decodeJson(reply.body)), ids);
    // Counts only: the list may hold other users' sessions.
    trace(QStringLiteral("%1 status: %2, %3 Video and %4 MediaSubscription entries")
              .arg(what)
              .arg(reply.status)
              .arg(found.videos)
              .arg(found.subscriptions));
    co_return found;
}

// Running out of attempts or time returns none instead of throwing, which leaves tune free to try
// scanSessions next.
QCoro::Task<std::optional<QString>> PlexLiveTvClient::pollSessionPath(PlexServer server, TuneIds ids, Deadline deadline)
{
    const QueryPairs query = headerQuery(server, _http.buildHeaders(plexNativeClientOverrides()),
                                         {{kSessionIdHeader, ids.sessionId},
                                          {kSessionIdentifierHeader, ids.sessionId},
                                          {kPlaybackSessionIdHeader, ids.playbackSessionId},
                                          {kPlaybackIdHeader, ids.playbackId}});
    const PlexTarget target = serverTarget(server, kBackgroundSessionsPath, query);
    trace(QStringLiteral("_getSessionPath: polling ") + target.uri.toString());
    trace(QStringLiteral("Query includes: ") + names(query));
    // Attempts count from 1, as pollPauseMs expects. With no time left on entry, no request is
    // made at all.
    for (int attempt = 1; attempt <= kSessionPolls && remainingMs(deadline, 1) > 0; ++attempt) {
        trace(QStringLiteral("\U0001F504 Polling attempt %1/%2...").arg(attempt).arg(kSessionPolls));
        try {
            auto looking = lookForSession(target, ids, deadline, QStringLiteral("Response"));
            const SessionSearch found = co_await std::move(looking);
            if (found.path) {
                trace(QStringLiteral("\u2705 Found session path: ") + *found.path);
                co_return found.path;
            }
            trace(QStringLiteral("Attempt %1: No session of this tune yet, will retry...").arg(attempt));
        } catch (const std::exception& error) {
            // A failed read uses up an attempt and then waits like an empty result; one bad reply
            // does not end the polling.
            trace(QStringLiteral("\u274C Attempt %1 failed: %2").arg(attempt).arg(QString::fromUtf8(error.what())));
        }
        // The third attempt asks for 750 + 250 * 3 = 1,500 ms; with 400 ms left it waits only 400,
        // and the loop condition then finds the time used up.
        const int pauseMs = remainingMs(deadline, pollPauseMs(attempt));
        // No pause after the last attempt, as no further read would follow it.
        if (attempt == kSessionPolls || pauseMs == 0)
            break;
        trace(QStringLiteral("Waiting %1ms before retry...").arg(pauseMs));
        co_await _clock.sleep(pauseMs);
    }
    trace(QStringLiteral("\u274C Session polling ended without a session of this tune"));
    co_return std::nullopt;
}

// Reads the same path as the poll but sends no session ids in the query. The ids still decide the
// match, so another user's session in the list is not taken for this one.
QCoro::Task<std::optional<QString>> PlexLiveTvClient::scanSessions(PlexServer server, TuneIds ids, Deadline deadline)
{
    // Gives none instead of throwing; tune turns that into the same PlexLiveTvError that an
    // expired deadline raises elsewhere.
    if (remainingMs(deadline, 1) == 0)
        co_return std::nullopt;
    const PlexTarget target = serverTarget(server, kBackgroundSessionsPath,
                                           headerQuery(server, _http.buildHeaders(plexNativeClientOverrides()), {}));
    trace(QStringLiteral("Fetching all sessions: ") + target.uri.toString());
    try {
        auto looking = lookForSession(target, ids, deadline, QStringLiteral("All sessions response"));
        const SessionSearch found = co_await std::move(looking);
        if (found.path)
            trace(QStringLiteral("\u2705 Found this tune's live session in all sessions: ") + *found.path);
        co_return found.path;
    } catch (const std::exception& error) {
        trace(QStringLiteral("Failed to fetch all sessions: ") + QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

}  // namespace korvid::plex
