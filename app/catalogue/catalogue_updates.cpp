/*
 * Carries catalogue changes to the screens' streams, either at once or through a throttled
 * notifier per source that calls the same immediate announcement when it fires. The notifiers are
 * made on first request and kept in one table per stream, so flushing can reach all pending ones.
 * Running loads are counted separately, and each beginSourceLoad needs its own endSourceLoad for
 * the load end to be announced.
 */
#include "app/catalogue/catalogue_updates.h"

#include "app/catalogue/epg_updates.h"
#include "glaze/guarded_task.h"
#include "app/catalogue/load_progress.h"
#include "app/foundation/log/logger.h"

namespace korvid {

CatalogueUpdates::CatalogueUpdates(const glaze::Clock& clock, const Logger& logger, ProgressiveUINotifier& progress,
                                   EpgUpdates& epg, QObject* parent)
    : QObject(parent), _clock(clock), _logger(logger), _progress(progress), _epg(epg)
{
}

CatalogueUpdates::~CatalogueUpdates() = default;

// Finds or makes the source's notifier in the given table. The table keeps shared ownership, so
// the returned reference stays valid after the local pointer is gone.
ThrottledNotifier& CatalogueUpdates::notifierOf(NotifierTable& table, const QString& source,
                                                void (CatalogueUpdates::*announce)(const QString&))
{
    if (auto* existing = table.find(source))
        return **existing;
    // The source is captured by value, since the callback runs long after the caller's string may
    // be gone.
    auto notifier = std::make_shared<ThrottledNotifier>(_clock, kThrottleMs,
                                                        [this, source, announce] { (this->*announce)(source); });
    table.insertOrAssign(source, notifier);
    return *notifier;
}

ThrottledNotifier& CatalogueUpdates::categoryNotifier(const QString& source)
{
    return notifierOf(_categoryNotifiers, source, &CatalogueUpdates::notifyCategoryUpdate);
}
ThrottledNotifier& CatalogueUpdates::channelNotifier(const QString& source)
{
    return notifierOf(_channelNotifiers, source, &CatalogueUpdates::notifyChannelUpdate);
}
ThrottledNotifier& CatalogueUpdates::vodNotifier(const QString& source)
{
    return notifierOf(_vodNotifiers, source, &CatalogueUpdates::notifyVodUpdate);
}

void CatalogueUpdates::flushAllThrottledNotifiers()
{
    for (NotifierTable* table : {&_categoryNotifiers, &_channelNotifiers, &_vodNotifiers})
        for (auto& entry : *table)
            entry.second->flush();
    // Asks only for a guide notifier that already exists, so flushing does not create one.
    if (ThrottledNotifier* epg = _epg.existingThrottledEpgNotifier())
        epg->flush();
}

void CatalogueUpdates::beginSourceLoad(const QString& source)
{
    ++_runningLoads[source];
}

void CatalogueUpdates::endSourceLoad(const QString& source)
{
    // An end without a matching begin is ignored and announces nothing. With two requests running,
    // the first end lowers 2 to 1 and returns; the second reaches 0 and goes on.
    const auto running = _runningLoads.find(source);
    if (running == _runningLoads.end())
        return;
    if (--*running > 0)
        return;
    // Removed before announcing, so a listener sees the source as idle, and a load it starts in
    // response gets a fresh count.
    _runningLoads.erase(running);
    _loadEnds.add(source);
}

void CatalogueUpdates::notifyDataUpdate(const QString& source, const QString& dataType)
{
    const QString type = dataType.toLower();
    for (DataType known : {DataType::categories, DataType::channels, DataType::vod, DataType::series, DataType::epg}) {
        // Reported before the announcement and outside the try block below. An unknown type
        // matches no name and reports nothing.
        if (dataTypeName(known) == type)
            _progress.reportProgress(1, known, QStringLiteral("complete"), source, 1);
    }
    // Series share the VOD stream. An exception from an announcement is logged and goes no
    // further, so it cannot break off the caller's ingestion.
    try {
        if (type == QStringLiteral("categories"))
            notifyCategoryUpdate(source);
        else if (type == QStringLiteral("channels"))
            notifyChannelUpdate(source);
        else if (type == QStringLiteral("vod") || type == QStringLiteral("series"))
            notifyVodUpdate(source);
        else if (type == QStringLiteral("epg"))
            _epg.notifyEpgUpdate(source);
    } catch (...) {
        _logger.logI(QStringLiteral("Enhanced: Error in backward compatibility notification: ") +
                     glaze::describeException(std::current_exception()));
    }
}

}  // namespace korvid
