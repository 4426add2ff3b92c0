/*
 * Talks to the account service for sign-in: createPin asks for a PIN, the caller repeats
 * pollForToken with its id until a token comes back, and that token is written to the shared token
 * store. listHomeUsers then reads the account token from the same store for its request. Replies
 * are parsed leniently where their shape varies, and a polled reply is masked before it is logged.
 */
#include "app/plex_client/auth_client.h"

#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_json.h"
#include "app/plex_client/server_uri.h"
#include "glaze/clock.h"

namespace korvid::plex {

using namespace plex_json;

namespace {

// A reply as log lines show it: tokens and the code members (what a user enters to link the account) hidden.
QString redacted(Json reply)
{
    // "qr" is the link page's address for the code, which it carries.
    static constexpr const char* kHidden[] = {"authToken", "code",       "userCode",    "user_code", "pin",
                                              "pin_code",  "deviceCode", "device_code", "qr"};
    // Works on the by-value copy, so the caller's reply keeps its token. A null member stays null,
    // which lets the log show that no token has arrived yet.
    for (const char* name : kHidden) {
        if (const auto found = reply.find(name); found != reply.end() && !found->is_null())
            *found = "***redacted***";
    }
    return qs(reply.dump());
}

}  // namespace

PlexAuthClient::PlexAuthClient(const PlexHttpClient& http, PlexTokenStore& tokens, const PlexClientConfig& config,
                               const glaze::Clock& clock, const Logger& logger)
    : _http(http), _tokens(tokens), _config(config), _clock(clock), _logger(logger)
{
}

void PlexAuthClient::log(const QString& line) const
{
    _logger.printRaw(QStringLiteral("[PlexAuth] ") + line);
}

QCoro::Task<PlexPin> PlexAuthClient::createPin() const
{
    const PlexTarget target = accountTarget(_config, QStringLiteral("/api/v2/pins"),
                                            QueryPairs{{QStringLiteral("strong"), QStringLiteral("false")}});
    const Json reply = co_await _http.postJson(target, QByteArray("{}"));
    PlexPin pin = PlexPin::fromJson(reply, _clock.now(), _config.linkPage);
    log(QStringLiteral("Plex PIN created."));
    co_return pin;
}

QCoro::Task<std::optional<QString>> PlexAuthClient::pollForToken(QString pinId) const
{
    const PlexTarget target = accountTarget(_config, QStringLiteral("/api/v2/pins/") + pinId);
    const Json reply = co_await _http.getJson(target);
    log(QStringLiteral("pollForToken response (pinId=%1): %2").arg(pinId, redacted(reply)));
    const std::optional<QString> token = textOrAbsent(reply, "authToken");
    // A missing or empty token means the PIN is not linked yet; returning before the write keeps
    // whatever the store already holds.
    if (!token || token->isEmpty())
        co_return std::nullopt;
    _tokens.write(*token);
    co_return token;
}

QCoro::Task<std::vector<PlexHomeUser>> PlexAuthClient::listHomeUsers() const
{
    // The account lists its users; a chosen user's own token may not.
    PlexHeaders overrides;
    // Without a stored account token the override is still set, with an empty text.
    overrides.insertOrAssign(kTokenHeader, _tokens.readAccount().value_or(QString()));
    const PlexTarget target = accountTarget(_config, QStringLiteral("/api/v2/home/users"));
    const Json reply = co_await _http.getJson(target, std::move(overrides));
    // The list may sit under one of these names or be the reply itself, and a single object counts
    // as a list of one: {"users": [a, b]} gives two entries, a bare user object gives one.
    const Json* list = firstMember(reply, {"users", "User", "data"});
    const Json& source = list ? *list : reply;
    std::vector<Json> entries;
    if (source.is_array()) {
        for (const Json& element : source) {
            if (element.is_object())
                entries.push_back(element);
        }
    } else if (source.is_object()) {
        entries.push_back(source);
    }
    std::vector<PlexHomeUser> users;
    for (const Json& entry : entries) {
        // Caught per entry, so one malformed user costs only itself and not the whole list. A user
        // without an id is dropped without a log line.
        try {
            PlexHomeUser user = PlexHomeUser::fromJson(entry);
            if (!user.id.isEmpty())
                users.push_back(std::move(user));
        } catch (const std::exception& error) {
            log(QStringLiteral("skipped a home user: ") + QString::fromStdString(error.what()));
        }
    }
    log(QStringLiteral("listHomeUsers returned %1 home user(s)").arg(users.size()));
    co_return users;
}

}  // namespace korvid::plex
