/*
 * Finds tuners by UDP broadcast and turns the devices that answer into sources with channels and
 * programmes. getHomeRunData drives the run: listen gathers addresses, then handleFoundDevice
 * takes them one after another, downloads the device's description and lineup, and has the results
 * written into the shared Globals. The record is claimed before anything is stored, because its
 * name is the key the channels are filed under. The steps are coroutines over state reached
 * through SourceForms, so a lifetime watch is asked after a wait before that state is touched
 * again.
 */
#include "app/onboarding/tuner_discovery.h"

#include "app/caches/http_fetch.h"
#include "app/caches/http_headers.h"
#include "app/catalogue/compute_moved.h"
#include "app/foundation/globals.h"
#include "app/foundation/util/toast.h"
#include "app/onboarding/source_forms.h"
#include "app/onboarding/tuner_guide_merge.h"
#include "app/sources/homerun_packets.h"
#include "app/sources/tuner_lineup.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QUdpSocket>
#include <QUrl>

#include <memory>

namespace korvid::onboarding {

namespace {

// Ceilings in bytes, handed to fetchReply with each download: 1 << 20 is 1 MiB for a device's
// description, 8 MiB are allowed for a lineup and 64 MiB for a guide.
constexpr qint64 kDeviceReplyCeiling = 1 << 20;
constexpr qint64 kLineupCeiling = 8 << 20;
constexpr qint64 kGuideCeiling = 64 << 20;
constexpr int kPortDraws = 8;
const QString kHomeRunTag = QStringLiteral("HomeRun");

// A socket on a port drawn from 32769 to 65534 of any IPv4 address; null when no draw binds.
std::unique_ptr<QUdpSocket> bindDiscoverySocket()
{
    for (int attempt = 0; attempt < kPortDraws; ++attempt) {
        auto socket = std::make_unique<QUdpSocket>();
        // The upper bound of bounded() is exclusive, so 65535 is never drawn. When the port is
        // taken, the next turn draws again with a fresh socket.
        const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(32769, 65535));
        if (socket->bind(QHostAddress::AnyIPv4, port))
            return socket;
    }
    return nullptr;
}

HttpHeaders headersOf(const Globals& globals)
{
    HttpHeaders headers;
    // Copied at each call, so a download carries the default headers as they stand when it starts.
    for (const auto& [name, value] : globals.defaultHeaders)
        headers.insert(name, value);
    return headers;
}

// The sockets of one run and the devices they heard, by sender.
struct Listening {
    // Owned here, so the sockets live exactly as long as the Listening does.
    std::vector<std::unique_ptr<QUdpSocket>> sockets;
    // Holds a sender once, in the order of first replies, which is also the order in which the
    // devices are handled.
    QList<QHostAddress> senders;
};

}  // namespace

std::optional<QString> homeRunExists(const ProviderRegistry& registry, const QString& deviceId)
{
    // A walk over all records, since the registry is keyed by name. Records without a tuner have
    // an empty identifier, so an empty deviceId would match the first of those.
    for (const auto& [name, provider] : registry) {
        if (provider.details.hdhomerunId == deviceId)
            return name;
    }
    return std::nullopt;
}

TunerDiscovery::TunerDiscovery(SourceForms& forms, TunerDiscoveryConfig config, Services services)
    : _forms(forms), _config(std::move(config)), _services(std::move(services))
{
}

QCoro::Task<> TunerDiscovery::getHomeRunData(QString savedName, std::optional<QHostAddress> typed)
{
    // Taken before the first wait and kept in the coroutine's own frame, so it can still be asked
    // when the forms are gone.
    const glaze::Lifetime::Watch lifetime = _forms.lifetime();
    std::vector<Candidate> candidates;
    // The typed address goes in first: it is handled before the others, and even when it never
    // answers the broadcast.
    if (typed)
        candidates.push_back({*typed, true});
    auto listening = listen(std::move(candidates));
    candidates = co_await std::move(listening);
    // One device at a time: a claim is finished before the next device looks at the registry. Once
    // the first has taken the saved record, its identifier is no longer empty and the second
    // cannot take it too.
    for (const Candidate& candidate : candidates) {
        if (lifetime.ended())
            co_return;
        // The typed address counts here. With one typed and one other device answering there are
        // two candidates, so neither is the only device.
        auto handling = handleFoundDevice(candidate, savedName, candidates.size() == 1);
        co_await std::move(handling);
    }
    if (!lifetime.ended())
        _forms.logger().logNet(QStringLiteral("HDHomeRun discovery finished: %1 devices").arg(candidates.size()));
}

QCoro::Task<std::vector<TunerDiscovery::Candidate>> TunerDiscovery::listen(std::vector<Candidate> candidates)
{
    const Logger& logger = _forms.logger();
    QList<LocalNetwork> networks;
    try {
        networks = distinctNetworks(_config.networks());
    } catch (const std::exception& error) {
        throw TunerDiscoveryError(QStringLiteral("the network interfaces could not be listed (%1)")
                                      .arg(QString::fromUtf8(error.what()))
                                      .toStdString());
    }
    auto listening = std::make_shared<Listening>();
    const QByteArray request = homerun::discoverRequest();
    // A socket for each network lets its handler know which network a reply must come from. A
    // network whose socket does not bind is passed over, and the others are still asked.
    for (const LocalNetwork& network : networks) {
        std::unique_ptr<QUdpSocket> socket = bindDiscoverySocket();
        if (!socket)
            continue;
        QUdpSocket* raw = socket.get();
        // The socket is also the connection's context, so the handler goes away with it. The
        // network is captured by value because the loop variable is gone by the time a reply
        // arrives, and the run weakly because a strong pointer would make run and socket keep each
        // other alive.
        QObject::connect(raw, &QUdpSocket::readyRead, raw, [raw, network, &logger, heard = std::weak_ptr(listening)] {
            // Drains the queue: readyRead is not emitted again while an earlier datagram is still
            // unread. The datagram is read before it is judged, so a refused one does not block
            // those behind it.
            while (raw->hasPendingDatagrams()) {
                QHostAddress sender;
                QByteArray datagram(static_cast<qsizetype>(std::max<qint64>(raw->pendingDatagramSize(), 0)), '\0');
                datagram.resize(raw->readDatagram(datagram.data(), datagram.size(), &sender));
                QString problem;
                const std::optional<homerun::DiscoverReply> reply = homerun::parseDiscoverReply(datagram, &problem);
                if (!reply) {
                    logger.logW(QStringLiteral("Ignored a discover reply from %1: %2").arg(sender.toString(), problem),
                                kHomeRunTag);
                    continue;
                }
                // Reduced to a plain IPv4 address, so that the network test, the duplicate check
                // here and the later comparison with the typed address work on the same form.
                const QHostAddress ipv4(sender.toIPv4Address());
                if (!onNetwork(ipv4, network)) {
                    logger.logW(QStringLiteral("Ignored a discover reply from %1: not on the network of %2")
                                    .arg(ipv4.toString(), network.address.toString()),
                                kHomeRunTag);
                    continue;
                }
                logger.logNet(
                    QStringLiteral("Discover reply from %1: device %2").arg(ipv4.toString(), reply->deviceId));
                // A device that answers twice, or on two networks, is kept once.
                if (const auto run = heard.lock(); run && !run->senders.contains(ipv4))
                    run->senders.append(ipv4);
            }
        });
        const QHostAddress broadcast = broadcastAddress(network);
        logger.logNet(QStringLiteral("Broadcast discovery to ") + broadcast.toString());
        raw->writeDatagram(request, broadcast, _config.endpoints.port(broadcast, homerun::kControlPort));
        listening->sockets.push_back(std::move(socket));
    }
    // One bound socket is enough to go on. A machine without networks is no error either: nothing
    // is sent, the wait is skipped and a typed address is still returned.
    if (!networks.isEmpty() && listening->sockets.empty())
        throw TunerDiscoveryError("no discovery socket could be bound");
    // The handlers run during this sleep. The window is shared by all sockets, so three networks
    // at the default 3000 ms still take three seconds, not nine.
    if (!listening->sockets.empty())
        co_await _forms.globals().clock().sleep(_config.listenWindowMs);
    // The sockets close here: replies after the window are not read.
    const QList<QHostAddress> senders = listening->senders;
    // Drops the last strong reference, which destroys the sockets; the senders had to be copied
    // out first.
    listening.reset();
    for (const QHostAddress& sender : senders) {
        // A typed device that also answered keeps its entry with typed set. If it and one other
        // device reply, two candidates come out, not three.
        const bool known = std::any_of(candidates.begin(), candidates.end(),
                                       [&](const Candidate& candidate) { return candidate.address == sender; });
        if (!known)
            candidates.push_back({sender, false});
    }
    co_return candidates;
}

QCoro::Task<QByteArray> TunerDiscovery::download(QString url, qint64 ceiling)
{
    // Arguments are taken by value throughout these coroutines, since a reference could dangle
    // once the caller's temporaries are gone.
    auto fetching = fetchReply(_forms.network(), makeCacheRequest(url, headersOf(_forms.globals())), ceiling);
    const FetchedReply reply = co_await std::move(fetching);
    // Both failures leave as exceptions whose text ends up in the caller's log line: the network
    // error when no server was reached, otherwise the status, such as "HTTP 404".
    if (!reply.reachedServer())
        throw std::runtime_error(reply.networkError.toStdString());
    if (reply.status != 200)
        throw std::runtime_error(QStringLiteral("HTTP %1").arg(reply.status).toStdString());
    co_return reply.body;
}

QCoro::Task<> TunerDiscovery::handleFoundDevice(Candidate candidate, QString savedName, bool onlyDevice)
{
    const glaze::Lifetime::Watch lifetime = _forms.lifetime();
    const Logger& logger = _forms.logger();
    const QString url = _config.endpoints.httpUrl(candidate.address, QStringLiteral("/discover.json"));
    // Set before the download, so that it names the last device tried even when that device fails.
    _lastDiscoverUrl = url;
    // A failure thrown in here ends this device alone, and the loop in getHomeRunData goes on with
    // the next. Nothing is stored until both the description and the lineup have been read, so a
    // device that fails at either leaves no record behind.
    try {
        auto fetchingDevice = download(url, kDeviceReplyCeiling);
        const QByteArray body = co_await std::move(fetchingDevice);
        if (lifetime.ended())
            co_return;
        QString problem;
        const std::optional<TunerDevice> device = readTunerDevice(body, &problem);
        if (!device)
            throw std::runtime_error(problem.toStdString());
        // A device names its lineup; only the device itself may serve it, reached where it answered.
        const homerun::TunerReach reach{device->deviceId, candidate.address, _config.endpoints};
        const std::optional<QUrl> lineupUrl = homerun::onTuner(QUrl(device->lineupUrl), reach);
        if (!lineupUrl)
            throw std::runtime_error(QStringLiteral("its LineupURL \"%1\" is not on the device's host")
                                         .arg(device->lineupUrl)
                                         .toStdString());
        auto fetchingLineup = download(lineupUrl->toString(QUrl::FullyEncoded), kLineupCeiling);
        const QByteArray lineupBody = co_await std::move(fetchingLineup);
        if (lifetime.ended())
            co_return;
        // None stands for a body that is not a list. An empty list passes and gives a source
        // without channels.
        std::optional<std::vector<XChannel>> channels = readTunerLineup(lineupBody, reach);
        if (!channels)
            throw std::runtime_error("its lineup is not a JSON list");
        logger.logNet(QStringLiteral("getHomerunData: found lineup: %1").arg(channels->size()));

        // Asked before claimRecord, which may add the record and so make the answer true for a new
        // device as well.
        const bool wasKnown = homeRunExists(_forms.globals().pds, device->deviceId).has_value();
        auto claiming = claimRecord(*device, candidate.address, candidate.typed, savedName, onlyDevice);
        const QString source = co_await std::move(claiming);
        // With an empty name claimRecord has already told the user where there was something to
        // tell, so no second toast is shown.
        if (lifetime.ended() || source.isEmpty())
            co_return;
        // The count and the first name are read before the move below empties the list.
        const qsizetype count = static_cast<qsizetype>(channels->size());
        const QString first = channels->empty() ? QString() : channels->front().name;
        fillChannels(source, std::move(*channels));
        logger.logI(QStringLiteral("homerun %1 legacy: %2 -- %3")
                        .arg(source, device->legacy ? QStringLiteral("true") : QStringLiteral("false"))
                        .arg(count),
                    kHomeRunTag);
        if (!wasKnown && count > 0)
            logger.logI(QStringLiteral("Newly added homerun -- could launch xc: ") + first, kHomeRunTag);
        storeDevice(*device, candidate.address);
        // The channels are announced before the guide is fetched, so they need not wait for a
        // large download; guideChanged follows on its own.
        if (_services.catalogueChanged)
            _services.catalogueChanged();
        // Download failures are caught inside, so a device without a guide stays added and is not
        // reported as left out.
        auto guide = getHomeRunGuide(device->deviceAuth, device->deviceId, source);
        co_await std::move(guide);
    } catch (const std::exception& error) {
        if (!lifetime.ended()) {
            logger.logW(QStringLiteral("HDHomeRun device at %1 skipped: %2").arg(url, QString::fromUtf8(error.what())),
                        kHomeRunTag);
            tellLeftOut(candidate.address, QString::fromUtf8(error.what()));
        }
    }
}

void TunerDiscovery::tellLeftOut(const QHostAddress& address, const QString& reason) const
{
    util::showToastLong(
        _forms.logger(),
        QStringLiteral("The HDHomeRun device at %1 was not added: %2.").arg(address.toString(), reason));
}

QCoro::Task<QString> TunerDiscovery::claimRecord(TunerDevice device, QHostAddress address, bool typed,
                                                 QString savedName, bool onlyDevice)
{
    Globals& globals = _forms.globals();
    const Logger& logger = _forms.logger();
    // A known device keeps its record, whichever record's save started the run, and nothing is
    // written.
    if (const std::optional<QString> existing = homeRunExists(globals.pds, device.deviceId))
        co_return *existing;
    // Copied before either branch changes the registry, because persistRegistry is given the state
    // from before the change.
    const ProviderRegistry before = globals.pds;
    QString name;
    Provider* saved = savedName.isEmpty() ? nullptr : globals.pds.find(savedName);
    // The identifier must be empty, so a record that already has a tuner is never handed to
    // another. Say "Den" is saved, nothing was typed and two devices answer: only the device whose
    // friendly name is "Den" takes the record, and the other goes to the branch below.
    if (saved && saved->details.hdhomerunId.isEmpty() && (typed || onlyDevice || device.friendlyName == savedName)) {
        saved->details.hdhomerunId = device.deviceId;
        name = savedName;
        logger.logSave(QStringLiteral("HDHomeRun %1 belongs to %2").arg(device.deviceId, name));
    } else {
        // The identifier keeps devices of the same friendly name apart: "Den" with identifier
        // 12345678 becomes "Den 12345678".
        name = device.friendlyName + u' ' + device.deviceId;
        // No record has this identifier, as checked at the top, so a record of this name belongs
        // to something else and must not be overwritten.
        if (globals.pds.contains(name)) {
            logger.logW(
                QStringLiteral("HDHomeRun %1 not added: a source named \"%2\" exists").arg(device.deviceId, name),
                kHomeRunTag);
            tellLeftOut(address, QStringLiteral("a source named \"%1\" exists").arg(name));
            co_return QString();
        }
        ProviderDetails details;
        details.name = name;
        details.hdhomerunId = device.deviceId;
        details.hls = false;
        details.vodEnabled = false;
        putProvider(globals.pds, details);
        logger.logSave(QStringLiteral("Added HDHomerun %1 to Providers").arg(device.deviceId));
    }
    const glaze::Lifetime::Watch lifetime = _forms.lifetime();
    const bool stored = co_await _forms.persistRegistry(before);
    if (lifetime.ended())
        co_return QString();
    if (!stored) {
        logger.logE(QStringLiteral("HDHomeRun %1 not stored: the settings could not be written").arg(device.deviceId));
        tellLeftOut(address, QStringLiteral("the settings could not be written"));
        co_return QString();
    }
    co_return name;
}

void TunerDiscovery::fillChannels(const QString& source, std::vector<XChannel> channels)
{
    ProviderData& catalogue = _forms.globals().p;
    // All channels of a tuner sit in this one category, and both maps must use its id for the
    // channels to be found under it. Assigning replaces the whole list, so channels the device no
    // longer offers disappear on the next run.
    const XCategory category = homerun::tunerCategory();
    catalogue.cats[source].insertOrAssign(category.categoryId, category);
    catalogue.chans[source].insertOrAssign(category.categoryId, std::move(channels));
}

void TunerDiscovery::storeDevice(const TunerDevice& device, const QHostAddress& address)
{
    Globals& globals = _forms.globals();
    // Setting a member by key needs a JSON object, so any other kind of value is replaced by an
    // empty one.
    if (!globals.hdhomerunMap.is_object())
        globals.hdhomerunMap = Json::object();
    // A device's own reply names no address of its own: every later load and tune reaches it where it answered.
    Json info = device.info;
    info["LocalIP"] = utf8(address.toString());
    // Keyed by identifier: a device that answers from a new address replaces its old entry instead
    // of adding a second.
    globals.hdhomerunMap[utf8(device.deviceId)] = std::move(info);
    // The preference holds the whole map as one JSON text, so it is written anew for each device
    // stored.
    globals.prefs().setString(QStringLiteral("hdhomerunMap"), qs(globals.hdhomerunMap.dump()));
}

QCoro::Task<> TunerDiscovery::getHomeRunGuide(QString deviceAuth, QString deviceId, QString source)
{
    if (_config.guideService.isEmpty())
        co_return;
    const glaze::Lifetime::Watch lifetime = _forms.lifetime();
    const Logger& logger = _forms.logger();
    // Encoded so that characters such as "&" or "+" in the key cannot end or alter the query
    // parameter.
    const QString encodedAuth = QString::fromLatin1(QUrl::toPercentEncoding(deviceAuth));
    const QString url = _config.guideService + QStringLiteral("/api/guide.php?DeviceAuth=") + encodedAuth;
    QByteArray body;
    try {
        auto fetching = download(url, kGuideCeiling);
        body = co_await std::move(fetching);
    } catch (const std::exception& error) {
        // The address carries the device's key, which a failure's text may repeat: the log leaves it out.
        if (!lifetime.ended()) {
            // The key is removed in both spellings, since an error may quote the address as sent
            // or decoded: "a+b" also appears as "a%2Bb".
            const QString reason = logger.mask(QString::fromUtf8(error.what())).remove(encodedAuth).remove(deviceAuth);
            logger.logW(QStringLiteral("HDHomeRun guide for %1 not loaded: %2").arg(source, reason), kHomeRunTag);
        }
        co_return;
    }
    if (lifetime.ended())
        co_return;
    // The service can answer successfully with a bare null; it is caught before decoding so that
    // it is logged as no data rather than as a malformed guide.
    if (body.trimmed() == "null") {
        logger.logW(QStringLiteral("No guide data -- null returned"), kHomeRunTag);
        co_return;
    }
    // A guide runs to megabytes: it is read on a pool thread, its records move back (a future's result would be
    // copied here), and the merge takes turns with the rest of the window.
    auto decoding = computeMoved([body = std::move(body), deviceId] {
        // Runs away from the GUI thread, so it works on its own body and identifier and touches no
        // member. The problem text travels back beside the guide.
        QString problem;
        auto guide = readTunerGuide(body, deviceId, &problem);
        return std::pair{std::move(guide), problem};
    });
    auto [guide, problem] = co_await std::move(decoding);
    if (lifetime.ended())
        co_return;
    // Nothing has been merged yet, so the programmes loaded earlier stay in place.
    if (!guide) {
        logger.logW(QStringLiteral("HDHomeRun guide for %1 kept as it was: %2").arg(source, problem), kHomeRunTag);
        co_return;
    }
    logger.logI(QStringLiteral("Got HDHomerun guide data for ") + source, kHomeRunTag);
    auto merging = mergeTunerGuide(_forms.globals().p, source, std::move(*guide), _forms.globals().clock(), lifetime);
    const qsizetype added = co_await std::move(merging);
    // The count is of programmes, so a guide that brings none does not trigger a refresh.
    if (!lifetime.ended() && added > 0 && _services.guideChanged)
        _services.guideChanged();
}

}  // namespace korvid::onboarding
