/*
 * Holds the parts that live-TV calls share: capability check, DVR lookup, JSON requests with a
 * fallback path, guide requests and tracing. requireDvr takes the DVR list from its cache or from
 * listDvrs, which asks through getLiveTvJson, and that first checks that live TV is enabled. Guide
 * requests go another way, through fetchEpgJson, which puts client headers into the query.
 * Capabilities and DVR lists are cached by the server's client identifier, and ages and deadlines
 * are measured on the one injected clock.
 */
#include "app/plex_client/live_tv_client.h"

#include "app/foundation/log/logger.h"
#include "app/plex_client/live_tv_location.h"
#include "app/plex_client/live_tv_values.h"
#include "app/plex_client/plex_client_profile.h"
#include "app/plex_client/plex_errors.h"
#include "app/plex_client/plex_json.h"
#include "glaze/clock.h"

#include <QLoggingCategory>

namespace korvid::plex {

using namespace plex_json;
using live_values::flagText;

namespace {

// Debug lines are below the QtInfoMsg threshold, so this category prints them only when logging
// rules turn them on.
Q_LOGGING_CATEGORY(plexLiveTvLog, "plex.live_tv", QtInfoMsg)

constexpr int kCapabilityBodyShown = 1024;

QString cut(const QString& text, int length)
{
    // The dots come on top of the limit: a body of 2000 characters is shown as 1024 plus three.
    return text.size() > length ? text.left(length) + QStringLiteral("...") : text;
}

}  // namespace

const QString PlexLiveTvClient::kNoSessionMessage = QStringLiteral(
    "Timed out waiting for Live TV session. The tune request succeeded but no playback session was created.");

PlexLiveTvClient::PlexLiveTvClient(const PlexHttpClient& http, const PlexClientConfig& config,
                                   const glaze::Clock& clock, const Logger& logger, NewUuid newUuid)
    : _http(http), _config(config), _clock(clock), _logger(logger), _newUuid(std::move(newUuid))
{
}

void PlexLiveTvClient::trace(const QString& line) const
{
    // Masked once for the printed line; the category's copy only when the category is on (it rarely is): every
    // guide a tile asks for traces a dozen lines, and masking is the costly part of a line.
    _logger.printRaw(line);
    qCDebug(plexLiveTvLog).noquote() << _logger.mask(line);
}

void PlexLiveTvClient::trace(const QString& line, const std::exception& error) const
{
    trace(line + QStringLiteral(" (") + QString::fromUtf8(error.what()) + u')');
}

qint64 PlexLiveTvClient::nowMs() const
{
    return _clock.monotonicMs();
}

// The limit itself still counts as fresh: fetched at 5000 with a limit of 1000, 6000 is fresh and
// 6001 is not.
bool PlexLiveTvClient::fresh(qint64 fetchedAtMs, qint64 now, qint64 limitMs)
{
    return now - fetchedAtMs <= limitMs;
}

// Time left, capped: with the end at 10000 and a cap of 500, the clock at 9400 gives 500, at 9800
// gives 200, and past the end gives 0. The 64-bit clamp comes before the cast to int, and atMostMs
// must not be negative, as std::clamp needs its bounds in order.
int PlexLiveTvClient::remainingMs(Deadline deadline, int atMostMs) const
{
    return static_cast<int>(std::clamp<qint64>(deadline.endMs - nowMs(), 0, atMostMs));
}

// Uses the calendar day of `day` in its own time zone, with no conversion; an invalid value gives
// an empty text.
QString PlexLiveTvClient::guideDateText(const QDateTime& day)
{
    return day.date().toString(QStringLiteral("yyyy-MM-dd"));
}

QCoro::Task<LiveTvCapabilities> PlexLiveTvClient::fetchCapabilities(PlexServer server)
{
    // No age is checked here, unlike for the DVR list. A failed request throws before the insert
    // and stores nothing.
    if (const auto cached = _capabilities.constFind(server.clientIdentifier); cached != _capabilities.cend())
        co_return *cached;
    const PlexReply reply = co_await _http.get(serverTarget(server, QStringLiteral("/")));
    const QString body = QString::fromUtf8(reply.body);
    trace(QStringLiteral("Plex Live TV capability response (first %1 chars): %2")
              .arg(kCapabilityBodyShown)
              .arg(cut(body, kCapabilityBodyShown)));
    const Json json = PlexHttpClient::decodeJson(reply.body);
    LiveTvCapabilities found;
    if (const Json* container = member(json, "MediaContainer"); container && container->is_object()) {
        const Json* allow = member(*container, "allowTuners");
        // Accepts true or the number 1; a string such as "1" does not count. The type tests must
        // come first, since get would throw on an unfitting type.
        found.allowTuners = allow && ((allow->is_boolean() && allow->get<bool>()) ||
                                      (allow->is_number() && allow->get<double>() == 1.0));
        for (const Json& directory : childList(*container, "Directory")) {
            // Lower-casing accepts other spellings of the key, such as "LiveTV".
            if (text(member(directory, "key")).toLower() == u"livetv")
                found.hasDirectory = true;
        }
    }
    _capabilities.insert(server.clientIdentifier, found);
    co_return found;
}

QCoro::Task<> PlexLiveTvClient::ensureLiveTvEnabled(PlexServer server)
{
    const LiveTvCapabilities found = co_await fetchCapabilities(std::move(server));
    // Both signs are needed: tuners allowed and a live-TV directory listed.
    if (!found.allowTuners || !found.hasDirectory)
        throw PlexLiveTvDisabledException(found, 403, QStringLiteral("Live TV/DVR is not enabled on that server"));
}

// Tries the path, then the fallback if there is one, moving on only after a 404. The error lists
// each URI tried and has the status of the last: 404 then 500 reports 500, while 500 on the first
// path ends the call at once. Exceptions other than PlexApiException pass through unchanged.
QCoro::Task<Json> PlexLiveTvClient::getLiveTvJson(PlexServer server, bool checkEnabled, QString path,
                                                  std::optional<QString> fallbackPath)
{
    if (checkEnabled)
        co_await ensureLiveTvEnabled(server);
    std::vector<PlexTarget> targets{serverTarget(server, path)};
    if (fallbackPath)
        targets.push_back(serverTarget(server, *fallbackPath));
    QStringList attempted;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const QString uri = targets[i].uri.toString();
        attempted << uri;
        trace(QStringLiteral("attempting GET ") + uri);
        try {
            auto fetching = _http.getJson(targets[i]);
            co_return co_await std::move(fetching);
        } catch (const PlexApiException& error) {
            trace(QStringLiteral("GET %1 failed with %2").arg(uri).arg(error.statusCode), error);
            const bool onToFallback = error.statusCode == 404 && i + 1 < targets.size();
            if (!onToFallback)
                throw PlexLiveTvEndpointException(attempted, error.statusCode, QStringLiteral("Live TV GET failed"));
        }
    }
    throw PlexLiveTvEndpointException(attempted, 404, QStringLiteral("Live TV GET failed"));
}

QCoro::Task<std::vector<PlexDvr>> PlexLiveTvClient::listDvrs(PlexServer server)
{
    const bool preferShort = preferShortPaths(server, _config.relaySuffix);
    trace(QStringLiteral("[plex.live_tv] listDvrs: preferShort=") + flagText(preferShort));
    const QString shortPath = QStringLiteral("/livetv/dvrs");
    const QString longPath = QStringLiteral("/livetv/servers/%1/dvrs").arg(server.clientIdentifier);
    const QString primary = preferShort ? shortPath : longPath;
    trace(QStringLiteral("[plex.live_tv] listDvrs: fetching from ") + primary);
    auto fetching = getLiveTvJson(server, true, primary, preferShort ? longPath : shortPath);
    const Json json = co_await std::move(fetching);
    trace(QStringLiteral("[plex.live_tv] listDvrs: parsing response"));
    const Json container = mediaContainer(json);
    std::vector<PlexDvr> dvrs;
    for (const char* kind : {"Dvr", "DVR", "Device"}) {
        for (const Json& entry : childList(container, kind)) {
            try {
                PlexDvr dvr = PlexDvr::fromJson(entry);
                // An entry without a uuid is left out: requireDvr finds a requested DVR by that
                // value.
                if (!dvr.uuid.isEmpty())
                    dvrs.push_back(std::move(dvr));
            } catch (const std::exception& error) {
                trace(QStringLiteral("[plex.live_tv] listDvrs: skipped a DVR entry"), error);
            }
        }
    }
    trace(QStringLiteral("[plex.live_tv] listDvrs: returning %1 DVRs").arg(dvrs.size()));
    // Stored even when empty, so requireDvr reports no tuners until the list ages out or is
    // fetched again.
    _dvrs.insert(server.clientIdentifier, CachedDvrs{dvrs, nowMs()});
    co_return dvrs;
}

QCoro::Task<PlexDvr> PlexLiveTvClient::requireDvr(PlexServer server, std::optional<QString> dvrId)
{
    std::vector<PlexDvr> dvrs;
    if (const auto cached = _dvrs.constFind(server.clientIdentifier);
        cached != _dvrs.cend() && fresh(cached->fetchedAtMs, nowMs(), kDvrCacheMs)) {
        dvrs = cached->dvrs;
        trace(QStringLiteral("[plex.live_tv] Using cached DVR list (%1)").arg(dvrs.size()));
    } else {
        dvrs = co_await listDvrs(std::move(server));
    }
    if (dvrs.empty())
        throw PlexMissingItemException(QStringLiteral("No Plex DVR tuners available for this server"));
    if (dvrId && !dvrId->isEmpty()) {
        for (const PlexDvr& dvr : dvrs) {
            if (dvr.uuid == *dvrId)
                co_return dvr;
        }
    }
    // An id that matches nothing does not fail: with DVRs A and B, asking for C gives A, as does
    // asking for none.
    co_return dvrs.front();
}

// The first non-empty of uuid, key and name. With none of them there is no key, so unidentified
// DVRs cannot share one cache slot.
std::optional<QString> PlexLiveTvClient::dvrCacheKey(const PlexDvr& dvr)
{
    if (!dvr.uuid.isEmpty())
        return dvr.uuid;
    if (dvr.key && !dvr.key->isEmpty())
        return dvr.key;
    if (!dvr.name.isEmpty())
        return dvr.name;
    return std::nullopt;
}

QString PlexLiveTvClient::requireDvrKey(const PlexDvr& dvr)
{
    // Without its key no live-TV path can name the DVR.
    if (!dvr.key || dvr.key->isEmpty())
        throw PlexLiveTvError(QStringLiteral("DVR key not found for DVR ") + dvr.name);
    return *dvr.key;
}

// Later sources win: the token is applied over the headers, and a pair with the name of a header
// replaces its value. The "/" target is built only to get at the token.
QueryPairs PlexLiveTvClient::headerQuery(const PlexServer& server, const PlexHeaders& headers,
                                         const QueryPairs& pairs) const
{
    PlexHeaders merged = headers;
    serverTarget(server, QStringLiteral("/")).token.applyTo(merged);
    for (const auto& [name, value] : pairs)
        merged.insertOrAssign(name, value);
    QueryPairs query;
    query.reserve(static_cast<std::size_t>(merged.size()));
    for (const auto& [name, value] : merged)
        query.emplace_back(name, value);
    return query;
}

QueryPairs PlexLiveTvClient::buildEpgQuery(const PlexServer& server, const QueryPairs& pairs,
                                           const PlexHeaders& overrides) const
{
    PlexHeaders plexHeaders;
    for (const auto& [name, value] : _http.buildHeaders(overrides)) {
        // Only the X-Plex- headers go into the query; general HTTP headers stay out.
        if (name.startsWith(u"X-Plex-"))
            plexHeaders.insertOrAssign(name, value);
    }
    return headerQuery(server, plexHeaders, pairs);
}

QCoro::Task<Json> PlexLiveTvClient::fetchEpgJson(PlexServer server, PlexDvr dvr, QString path, QueryPairs pairs)
{
    // Refused before any request, so the list of tried URIs is empty.
    if (!dvr.epgIdentifier || dvr.epgIdentifier->isEmpty())
        throw PlexLiveTvEndpointException({}, 400, QStringLiteral("Live TV DVR is missing an EPG identifier"));
    // Dropping a leading slash avoids a double one: identifier "abc" with "/x" or "x" gives
    // "/abc/x".
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    const QueryPairs query = buildEpgQuery(server, pairs, plexNativeClientOverrides());
    const PlexTarget target = serverTarget(server, u'/' + *dvr.epgIdentifier + u'/' + path,
                                           query.empty() ? std::nullopt : std::optional(query));
    trace(QStringLiteral("Plex Live TV: GET ") + target.uri.toString());
    const PlexReply reply = co_await _http.get(target);
    co_return PlexHttpClient::decodeJson(reply.body);
}

}  // namespace korvid::plex
