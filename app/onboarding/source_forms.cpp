/*
 * Holds the services the forms of one window share, and creates the network manager, caches,
 * tables and tuner discovery when first asked for. The caches and tests work through the one
 * network manager, which carries the window's scope. Registry writes and discovery can still be
 * waiting when this object goes, so they take a lifetime watch first and touch no member once it
 * has ended.
 */
#include "app/onboarding/source_forms.h"

#include "app/foundation/util/toast.h"
#include "app/onboarding/tuner_discovery.h"

#include "app/caches/file_cache_manager.h"
#include "app/foundation/globals.h"
#include "app/foundation/util/scoped_network.h"
#include "app/sources/m3u.h"
#include "app/sources/xstream_utils.h"
#include "glaze/preferences.h"

#include <QNetworkAccessManager>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace korvid::onboarding {

SourceForms::SourceForms(Globals& globals, WindowServices services) : _globals(globals), _services(std::move(services))
{
}

// Defined here because the unique_ptr members need complete types to delete, and the header only
// declares several of them.
SourceForms::~SourceForms() = default;

const Logger& SourceForms::logger() const
{
    return _globals.logger();
}

QNetworkAccessManager& SourceForms::network()
{
    if (!_network)
        _network = std::make_unique<ScopedNetwork>(_services.scope);
    return *_network;
}

CCacheManager& SourceForms::generalCache()
{
    if (!_cache)
        _cache = std::make_unique<CCacheManager>(logger(), _globals.clock(), network());
    return *_cache;
}

const FreeStreamsTables& SourceForms::freeStreamsTables()
{
    // If the constructor throws, the pointer stays null and the next call tries again.
    if (!_freeStreamsTables)
        _freeStreamsTables = std::make_unique<FreeStreamsTables>();
    return *_freeStreamsTables;
}

QCoro::Task<QString> SourceForms::testXstream(ProviderDetails details)
{
    if (!_noCache)
        _noCache = std::make_unique<NoCachePlainManager>(logger(), _globals.clock(), network());
    // The context lives in this coroutine's frame, so awaiting here, instead of returning the
    // inner task, keeps it valid until the test ends.
    XtreamAccountContext ctx{logger(), *_noCache, {}, _globals.clock()};
    co_return co_await XStreamUtils::testProviderWorking(ctx, std::move(details));
}

QCoro::Task<QString> SourceForms::testM3u(QString url)
{
    m3u::M3uTestContext ctx{logger(), generalCache(), {}, _globals.clock(), _lifetime.watch()};
    co_return co_await m3u::testM3U(ctx, std::move(url));
}

QCoro::Task<bool> SourceForms::persistRegistry(ProviderRegistry before)
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    // A false result here skips the flush and goes straight to restoring `before`.
    bool written = _globals.saveProviderDetails();
    if (written) {
        // The store writes on its own thread; only its flush says whether the file really took the change.
        glaze::PreferencesStore* store = &_globals.prefs().store();
        written = co_await QtConcurrent::run([store] { return store->flush(); });
        // The globals may be gone too, so the result is returned without restoring anything.
        if (lifetime.ended())
            co_return written;
    }
    if (!written) {
        _globals.pds = std::move(before);
        _globals.saveProviderDetails();
    }
    co_return written;
}

TunerDiscovery& SourceForms::tunerDiscovery()
{
    if (!_tunerDiscovery) {
        TunerDiscovery::Services services;
        // Asks for the main screen at each change, since it may come or go after discovery was
        // created.
        services.catalogueChanged = [this] {
            if (const std::optional<MainScreen> main = _services.mainScreen())
                main->refresh(false);
        };
        services.guideChanged = _services.guideChanged;
        _tunerDiscovery = std::make_unique<TunerDiscovery>(*this, _services.tunerDiscovery, std::move(services));
    }
    return *_tunerDiscovery;
}

void SourceForms::startTunerDiscovery(const QString& savedName, std::optional<QHostAddress> typed)
{
    _services.start(discoverTuners(savedName, std::move(typed)));
}

QCoro::Task<> SourceForms::discoverTuners(QString savedName, std::optional<QHostAddress> typed)
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    try {
        auto discovering = tunerDiscovery().getHomeRunData(std::move(savedName), std::move(typed));
        // Only TunerDiscoveryError is caught below; other exceptions travel on to whoever runs the
        // task.
        co_await std::move(discovering);
    } catch (const TunerDiscoveryError& error) {
        if (lifetime.ended())
            co_return;
        const QString text = QStringLiteral("HDHomeRun discovery could not start: ") + QString::fromUtf8(error.what());
        logger().logW(text, QStringLiteral("HomeRun"));
        util::showToastLong(logger(), text);
    }
}

void SourceForms::maskSecret(const QString& secret)
{
    _globals.credentialMask().addSecret(secret);
}

}  // namespace korvid::onboarding
