#include "app/web_server/web_server.h"

#include "app/foundation/globals.h"
#include "app/web_server/access_code.h"
#include "app/web_server/api_routes.h"
#include "app/web_server/gui_lane.h"
#include "app/web_server/http_front.h"
#include "app/web_server/sign_in_guard.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"

#include <QNetworkInterface>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace korvid::web {

// What the routes read of a running server; replaced at each start. GUI thread only, but for the guard, which the
// server's threads share.
struct Session {
    Session(Globals& globals, QString code, std::int64_t startedAtMs)
        : guard(std::make_shared<SignInGuard>(globals.clock(), std::move(code))),
          context{.globals = globals,
                  .guard = *guard,
                  .lanAddress = {},
                  .startedAtMs = startedAtMs,
                  .shutdownSoon = {},
                  .setInstructionsShown = {},
                  .scope = {}}
    {
    }

    std::shared_ptr<SignInGuard> guard;
    ApiContext context;
    QStringList lanAddresses;  // those bound, in the order they were taken up
};

namespace {

const QString kLoopback = QStringLiteral("127.0.0.1");

// What a server thread waits for from the GUI thread: a reply, or word that a task ran.
template <typename Value>
struct PendingAnswer {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    std::optional<Value> value;

    void finish(std::optional<Value> answer)
    {
        {
            const std::lock_guard lock(mutex);
            value = std::move(answer);
            done = true;
        }
        ready.notify_all();
    }

    // None when the server began stopping first.
    std::optional<Value> wait(const std::atomic<bool>& stopping)
    {
        std::unique_lock lock(mutex);
        while (!done && !stopping)
            ready.wait_for(lock, std::chrono::milliseconds(50));
        return done ? std::move(value) : std::nullopt;
    }
};

using PendingReply = PendingAnswer<ApiReply>;

// Port 0 (the settings never store it) asks for a port the system picks, and nothing else.
QList<int> candidatePorts(qint64 configured)
{
    if (configured == 0)
        return {0};
    QList<int> ports;
    if (configured > 0 && configured <= 65535)
        ports.append(static_cast<int>(configured));
    for (const int port : {6969, 6868, 6767, 6666}) {
        if (!ports.contains(port))
            ports.append(port);
    }
    ports.append(0);
    return ports;
}

// GUI thread: the session stays alive while a route waits on the window, even when the server stops meanwhile.
QCoro::Task<> answer(std::shared_ptr<Session> session, ApiRequest request, std::shared_ptr<PendingReply> pending)
{
    ApiReply reply = co_await dispatchApi(session->context, std::move(request));
    pending->finish(std::move(reply));
}

// Server thread: hands the request to the GUI thread and waits, giving up when the server stops, so closing a
// window never waits on a request that waits for it.
std::optional<ApiReply> forwardToGui(std::weak_ptr<Session> session, ApiRequest request,
                                     const std::atomic<bool>& stopping)
{
    auto pending = std::make_shared<PendingReply>();
    GuiLane::instance().post([session = std::move(session), pending, request = std::move(request)]() mutable {
        std::shared_ptr<Session> live = session.lock();
        if (!live) {
            pending->finish(std::nullopt);
            return;
        }
        glaze::startGuarded(answer(std::move(live), std::move(request), pending),
                            [pending](const QString&, std::exception_ptr) { pending->finish(std::nullopt); });
    });
    return pending->wait(stopping);
}

// Server thread: runs one slice of a long answer on the GUI thread while the session lives, and waits for it.
bool hopToGui(std::weak_ptr<Session> session, std::function<void()> task, const std::atomic<bool>& stopping)
{
    auto pending = std::make_shared<PendingAnswer<bool>>();
    GuiLane::instance().post([session = std::move(session), pending, task = std::move(task)] {
        const bool live = !session.expired();
        if (live)
            task();
        pending->finish(live);
    });
    return pending->wait(stopping).value_or(false);
}

}  // namespace

QStringList findLanAddresses()
{
    QStringList found;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol && !entry.ip().isLoopback())
                found.append(entry.ip().toString());
        }
    }
    return found;
}

WebServer::WebServer(Globals& globals, Options options) : _globals(globals), _options(std::move(options))
{
    if (!_options.findLanAddresses)
        _options.findLanAddresses = &findLanAddresses;
}

WebServer::WebServer(Globals& globals) : WebServer(globals, Options{}) {}

WebServer::~WebServer()
{
    stop();
}

bool WebServer::isRunning() const
{
    return _session != nullptr;
}

QString WebServer::lanAddress() const
{
    return _session ? _session->context.lanAddress : QString();
}

int WebServer::port() const
{
    return _session ? _session->context.port : 0;
}

QString WebServer::accessCode() const
{
    return _session ? _session->guard->code() : QString();
}

void WebServer::start()
{
    const Logger& log = _globals.logger();
    if (_session) {
        log.logI(QStringLiteral("LocalWebServer: Server already running on port %1").arg(port()));
        return;
    }
    const QString stored = _globals.settings.webServerPassword;
    const bool ownCode = !isUsablePassword(stored);
    auto session =
        std::make_shared<Session>(_globals, ownCode ? generateAccessCode() : stored, _globals.clock().monotonicMs());
    session->lanAddresses = _options.findLanAddresses();
    session->lanAddresses.removeDuplicates();
    session->context.lanAddress = session->lanAddresses.value(0);
    const QStringList addresses = session->lanAddresses + QStringList{kLoopback};

    const std::weak_ptr<Session> weak = session;
    // The guard decides on the server's thread: a guessing or banned address never reaches the window.
    auto front = std::make_unique<HttpFront>(
        [weak, guard = session->guard](ApiRequest request,
                                       const std::atomic<bool>& stopping) -> std::optional<ApiReply> {
            if (std::optional<ApiReply> refused = screenAccess(*guard, request))
                return refused;
            return forwardToGui(weak, std::move(request), stopping);
        },
        [weak](std::function<void()> task, const std::atomic<bool>& stopping) {
            return hopToGui(weak, std::move(task), stopping);
        });
    for (const int candidate : candidatePorts(_globals.settings.webServerPort)) {
        QString error;
        if (candidate > 0)
            log.logI(QStringLiteral("LocalWebServer: Attempting to bind to port %1").arg(candidate));
        else
            log.logI(QStringLiteral("LocalWebServer: Could not bind to any preferred port, trying random port"));
        if (front->listen(addresses, candidate, error))
            break;
        log.logW(QStringLiteral("LocalWebServer: Could not bind to port %1: %2").arg(candidate).arg(error));
    }
    if (front->port() <= 0) {
        log.logE(QStringLiteral("LocalWebServer: Error starting server: no port could be bound"));
        return;
    }
    session->context.port = front->port();
    session->context.shutdownSoon = [this] {
        _globals.clock().singleShot(kShutdownDelayMs, this, [this] { stop(); });
    };
    session->context.setInstructionsShown = [this](bool shown) {
        setInstructionsShown(shown);
    };
    session->context.remote = &_remote;
    session->context.mute = &_mute;
    session->context.sources = &_sources;
    session->context.scope = _scope;
    _session = std::move(session);
    _front = std::move(front);
    log.logI(
        QStringLiteral("LocalWebServer: Started on http://%1:%2").arg(addresses.first()).arg(_session->context.port));
    _addressCheck = _globals.clock().createTimer();
    connect(_addressCheck.get(), &glaze::Timer::timeout, this, &WebServer::takeUpNewAddresses);
    _addressCheck->start(kAddressCheckMs);
    if (ownCode) {
        _renewal = _globals.clock().createTimer();
        _renewal->setSingleShot(true);
        connect(_renewal.get(), &glaze::Timer::timeout, this, &WebServer::renewCode);
        _renewal->start(kRenewalMs);
    }
    Q_EMIT runningChanged(true);
    Q_EMIT accessCodeChanged();
}

void WebServer::stop()
{
    if (!_session)
        return;
    _renewal.reset();
    _addressCheck.reset();
    _session->guard->close();
    _front.reset();
    _session.reset();
    _globals.logger().logI(QStringLiteral("LocalWebServer: Server stopped"));
    Q_EMIT runningChanged(false);
    Q_EMIT accessCodeChanged();
}

void WebServer::setInstructionsShown(bool shown)
{
    if (std::exchange(_instructionsShown, shown) != shown)
        Q_EMIT instructionsShownChanged(shown);
}

// A generated code is shown on the TV; renewing it ends every session signed in with the old one.
void WebServer::renewCode()
{
    if (!_session)
        return;
    _session->guard->setCode(generateAccessCode());
    _globals.logger().logI(QStringLiteral("LocalWebServer: Access code renewed"));
    Q_EMIT accessCodeChanged();
}

void WebServer::takeUpNewAddresses()
{
    if (!_session)
        return;
    const QStringList found = _options.findLanAddresses();
    for (const QString& address : found) {
        if (_session->lanAddresses.contains(address))
            continue;
        QString error;
        if (!_front->addAddress(address, error)) {
            _globals.logger().logW(QStringLiteral("LocalWebServer: Could not listen on %1: %2").arg(address, error));
            continue;
        }
        _session->lanAddresses.append(address);
        _globals.logger().logI(
            QStringLiteral("LocalWebServer: Also listening on http://%1:%2").arg(address).arg(port()));
    }
    // The address shown is one the machine has now; one that went stays bound, in case it comes back.
    QString shown;
    for (const QString& address : found) {
        if (_session->lanAddresses.contains(address)) {
            shown = address;
            break;
        }
    }
    if (std::exchange(_session->context.lanAddress, shown) != shown)
        Q_EMIT lanAddressChanged();
}

}  // namespace korvid::web
