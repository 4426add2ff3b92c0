/*
 * Ties the token store, network, HTTP client and repository of one Plex context together, and
 * offers server listings, connection tests and remembered choices on top. bootstrap() is the way
 * in: it fills the client and the repository, which the listings depend on. Listings go through
 * the server list shared by the context when there is one. Connection tests talk to the network
 * directly and run side by side. The remembered choices check that the context is still open
 * before they touch the preferences.
 */
#include "app/plex_client/plex_service.h"

#include "app/foundation/log/logger.h"
#include "app/foundation/util/scoped_network.h"
#include "app/plex_client/plex_server_list.h"
#include "app/plex_client/timed_request.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"

#include <QUuid>

namespace korvid::plex {

namespace {

const QString kClientIdentifierKey = QStringLiteral("plex.client.identifier");
// The server id is appended, so each server has its own remembered address: the id "abc" is stored
// under "plex.connection.abc".
const QString kConnectionKeyPrefix = QStringLiteral("plex.connection.");
const QString kLastServerKey = QStringLiteral("plex.selected.server");
const QString kLastSectionKey = QStringLiteral("plex.selected.section");
const QString kHomeUserNameKey = QStringLiteral("plex.home.user.name");
// An /identity reply is small; anything larger is not one.
constexpr qint64 kIdentityReplyBytes = 1 << 20;

// The first call creates a random id and saves it; later calls return the saved one, so the
// identifier sent in the headers stays the same from run to run.
QString ensureClientIdentifier(glaze::Preferences& prefs)
{
    QString identifier = prefs.getString(kClientIdentifierKey);
    if (identifier.isEmpty()) {
        identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
        prefs.setString(kClientIdentifierKey, identifier);
    }
    return identifier;
}

}  // namespace

// The lookup ignores case, so "MacOS" gives "Mac". Names outside the table get only a capital
// first letter and keep the rest, so "freeBSD" becomes "FreeBSD".
QString humanizePlatform(const QString& platformName)
{
    if (platformName.isEmpty())
        return QStringLiteral("Unknown");
    static constexpr std::pair<const char16_t*, const char16_t*> kKnown[] = {
        {u"macos", u"Mac"},       {u"mac", u"Mac"},         {u"ios", u"iPhone"},  {u"tvos", u"Apple TV"},
        {u"android", u"Android"}, {u"windows", u"Windows"}, {u"linux", u"Linux"},
    };
    const QString lower = platformName.toLower();
    for (const auto& [name, shown] : kKnown) {
        if (lower == QStringView(name))
            return QString::fromUtf16(shown);
    }
    return platformName.left(1).toUpper() + platformName.mid(1);
}

// The HTTP client and the repository are not made here, as they need the headers that bootstrap()
// assembles.
PlexService::PlexService(const PlexContext& context)
    : _context(context), _tokens(context), _network(std::make_unique<ScopedNetwork>(context.scope()))
{
}

PlexService::~PlexService()
{
    // Requests still in flight end now, abandoning their callers' awaits, before the client they use goes.
    _network->abandon();
}

QCoro::Task<std::vector<PlexServer>> PlexService::listServers()
{
    // The list outlives this service: a window's screens share it.
    const std::shared_ptr<PlexServerList> kept = _context.servers;
    // Without a shared list each call asks the account service. With one, the local pointer keeps
    // the list alive while this coroutine is suspended.
    if (!kept)
        co_return co_await _repository->directory().listResources();
    co_return co_await kept->servers(_repository->directory());
}

QCoro::Task<std::vector<PlexServer>> PlexService::renewServers()
{
    const std::shared_ptr<PlexServerList> kept = _context.servers;
    if (!kept)
        co_return co_await _repository->directory().listResources();
    // Unlike listServers(), this asks the account service even when a list is held, and the answer
    // replaces it for everyone who shares the list.
    co_return co_await kept->renew(_repository->directory());
}

void PlexService::forgetServers()
{
    // With no shared list nothing is remembered, so there is nothing to drop.
    if (_context.servers)
        _context.servers->forget();
}

std::shared_ptr<PlexService> PlexService::bootstrap(const PlexContext& context, const PlexIdentity& identity)
{
    // The service must be owned by a shared pointer from the start, because the connection tests
    // call shared_from_this(), which throws without such an owner.
    std::shared_ptr<PlexService> service(new PlexService(context));
    // An identity with nothing set gives the platform "Mac", the device "Mac Device", the product
    // "Korvid for Mac" and the version "1.0.0".
    const QString platform = humanizePlatform(identity.platformName.value_or(QStringLiteral("macos")));
    const QString device = identity.deviceName.value_or(platform + QStringLiteral(" Device"));
    const QString version = identity.appVersion.value_or(QStringLiteral("1.0.0"));
    PlexHeadersBuilder builder;
    builder.product = identity.productName.value_or(QStringLiteral("Korvid")) + QStringLiteral(" for ") + platform;
    builder.version = version;
    builder.device = device;
    builder.platform = platform;
    builder.clientIdentifier = ensureClientIdentifier(context.prefs());
    const std::pair<QString, QString> extra[] = {
        {QStringLiteral("X-Plex-Model"), QStringLiteral("standalone")},
        {QStringLiteral("X-Plex-Device-Name"), device},
        {QStringLiteral("X-Plex-Platform-Version"), version},
        {QStringLiteral("X-Plex-Features"), QStringLiteral("external-media,indirect-media,hub-style-list")},
        {QStringLiteral("X-Plex-Drm"), QStringLiteral("widevine")},
        {QStringLiteral("X-Plex-Provider-Version"), QStringLiteral("7.2")},
        {QStringLiteral("X-Plex-Text-Format"), QStringLiteral("plain")},
    };
    for (const auto& [name, value] : extra)
        builder.extraHeaders.insertOrAssign(name, value);
    // The reader holds the store's address, not a token, so each call sees the token of that
    // moment, also after a change of home user. Capturing the shared service instead would make a
    // cycle: the service owns the client, which holds this builder, and neither would ever be
    // freed.
    builder.readToken = [tokens = &service->_tokens] {
        return tokens->read();
    };
    // The order matters: the builder must be complete before it is moved into the client, and the
    // repository is built on that client.
    service->_http = std::make_unique<PlexHttpClient>(*service->_network, context.clock(), std::move(builder));
    service->_repository = std::make_unique<PlexRepository>(*service->_http, service->_tokens, service->_context.config,
                                                            context.clock(), context.logger());
    return service;
}

// Both parameters are taken by value because the coroutine outlives the loop step in
// findFastestConnection() that starts it; references would dangle after the first suspension.
QCoro::Task<std::optional<ConnectionTiming>> PlexService::testConnectionSpeed(PlexConnection connection,
                                                                              TokenGrant token)
{
    // Held in the coroutine, this keeps the service alive across the await, after which the clock
    // and the logger are used again.
    const auto self = shared_from_this();
    // The monotonic clock is used so that setting the system time during a test cannot distort the
    // result.
    const qint64 startedUs = _context.clock().monotonicUs();
    const QString uriText = connection.uri.toString();
    QNetworkRequest request(QUrl(uriText + QStringLiteral("/identity")));
    // The token travels in a header and is not added to uriText, which is printed below. When the
    // grant resolves to none, the request goes out without the header.
    if (const std::optional<QString> sent = token.resolve(_tokens.read()))
        request.setRawHeader(kTokenHeader.toUtf8(), sent->toUtf8());
    request.setRawHeader("Accept", "application/json");
    try {
        auto sending = sendTimed(*_network, _context.clock(), QByteArrayLiteral("GET"), std::move(request), {},
                                 kConnectionTestTimeoutMs, kIdentityReplyBytes);
        const TimedReply reply = co_await std::move(sending);
        // Only status 200 counts as an answer; an address that replies with an error is no
        // candidate.
        if (reply.status != 200)
            co_return std::nullopt;
        // Microseconds become whole milliseconds, rounded down: 250900 gives 250, and anything
        // under 1000 gives 0.
        const qint64 elapsedMs = (_context.clock().monotonicUs() - startedUs) / 1000;
        _context.logger().printRaw(
            QStringLiteral("[PlexService] Connection test: %1 -> %2ms").arg(uriText).arg(elapsedMs));
        co_return ConnectionTiming{std::move(connection), elapsedMs};
    } catch (const std::exception& error) {
        // A failure ends as an empty result, not an exception, so one dead address does not stop
        // findFastestConnection() from collecting the others.
        _context.logger().printRaw(QStringLiteral("[PlexService] Connection test failed: %1 - %2")
                                       .arg(uriText, QString::fromStdString(error.what())));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<PlexConnection>> PlexService::findFastestConnection(PlexServer server)
{
    // Keeps the service alive while the tests are awaited one after another.
    const auto self = shared_from_this();
    // Every test starts here, at once; the loop below only collects them.
    std::vector<QCoro::Task<std::optional<ConnectionTiming>>> tests;
    tests.reserve(server.connections.size());
    for (const PlexConnection& connection : server.connections)
        tests.push_back(testConnectionSpeed(connection, tokenGrant(server, connection)));
    std::vector<ConnectionTiming> answered;
    for (auto& test : tests) {
        // Each test measures its own time, so the order of waiting does not matter: if the first
        // needs 900 ms and the second 40 ms, the second still reports 40. The whole wait is about
        // that of the slowest test, not the sum.
        std::optional<ConnectionTiming> timing = co_await std::move(test);
        if (timing)
            answered.push_back(std::move(*timing));
    }
    const std::optional<ConnectionChoice> choice = chooseConnection(std::move(answered), _context.config.relaySuffix);
    if (!choice)
        co_return std::nullopt;
    _context.logger().printRaw(QStringLiteral("[PlexService] Selected %1 connection: %2 (%3ms)")
                                   .arg(connectionKindName(choice->kind), choice->timing.connection.uri.toString())
                                   .arg(choice->timing.elapsedMs));
    co_return choice->timing.connection;
}

// The contains() check lets callers tell a key that was never stored from an empty text. A closed
// context also reads as nothing stored.
std::optional<QString> PlexService::readText(const QString& key) const
{
    if (_context.closed() || !_context.prefs().contains(key))
        return std::nullopt;
    return _context.prefs().getString(key);
}

// An empty value removes the key, so a later readText() gives nullopt and not an empty text. After
// the context has closed, the call does nothing.
void PlexService::writeOrRemove(const QString& key, const QString& value)
{
    if (_context.closed())
        return;
    if (value.isEmpty())
        _context.prefs().remove(key);
    else
        _context.prefs().setString(key, value);
}

std::optional<QString> PlexService::getSavedConnectionUri(const QString& serverId) const
{
    return readText(kConnectionKeyPrefix + serverId);
}

// Passing an empty address forgets the one remembered for this server.
void PlexService::saveServerConnection(const QString& serverId, const QString& uri)
{
    writeOrRemove(kConnectionKeyPrefix + serverId, uri);
}

std::optional<QString> PlexService::getLastServerId() const
{
    return readText(kLastServerKey);
}

void PlexService::saveLastServerId(const QString& serverId)
{
    writeOrRemove(kLastServerKey, serverId);
}

std::optional<QString> PlexService::getLastSectionId() const
{
    return readText(kLastSectionKey);
}

void PlexService::saveLastSectionId()
{
    writeOrRemove(kLastSectionKey, {});
}

std::optional<QString> PlexService::getSelectedHomeUserName() const
{
    return readText(kHomeUserNameKey);
}

void PlexService::saveLastPlaybackContext(const PlexPlaybackContext& context)
{
    if (_context.closed())
        return;
    savePlaybackContext(_context.prefs(), _context.credentialMask(), context);
}

std::optional<PlexPlaybackContext> PlexService::loadLastPlaybackContext() const
{
    // Callers cannot tell a closed context from having no saved playback; both mean there is
    // nothing to resume.
    if (_context.closed())
        return std::nullopt;
    return loadPlaybackContext(_context.prefs(), _context.credentialMask(), _context.logger());
}

void PlexService::applyHomeUser(const PlexHomeUser& user)
{
    // An empty token leaves the stored one in use. A new one goes into the same store that the
    // header builder reads.
    if (!user.authToken.isEmpty())
        _tokens.writeHomeUser(user.authToken);
    // Without this test an empty title would reach writeOrRemove() and delete the remembered name.
    if (!user.title.isEmpty())
        writeOrRemove(kHomeUserNameKey, user.title);
}

QCoro::Task<std::vector<PlexHomeUser>> PlexService::listHomeUsers() const
{
    return _repository->auth().listHomeUsers();
}

}  // namespace korvid::plex
