/*
 * Deletes a source from the window's memory, then from the caches and trackers reached through the
 * supplied callbacks, and finally saves the registry. The order matters: the ids and addresses
 * that find its files are copied first, guide channels are compared while its channels are still
 * listed, and only then do the catalogue maps lose it. The deletion is a coroutine that can
 * suspend at one point, the removal of cached data; the rest runs straight through.
 */
#include "app/foundation/provider_removal.h"

#include "app/foundation/globals.h"
#include "glaze/guarded_task.h"
#include "glaze/wait_abandoned.h"

#include <QSet>

namespace korvid {

namespace {

QSet<QString> guideIdsOf(const CategoryMap<std::vector<XChannel>>& categories)
{
    QSet<QString> ids;
    for (const auto& [categoryId, channels] : categories) {
        for (const XChannel& channel : channels) {
            if (!channel.epgChannelId.isEmpty())
                ids.insert(channel.epgChannelId);
        }
    }
    return ids;
}

// The member pointer picks the id field, so movies and series share this code. An item listed in
// two categories gives its id twice, and a source without an entry gives an empty list.
template <typename T>
QStringList itemIds(const OrderedMap<QString, CategoryMap<std::vector<T>>>& lists, const QString& name, QString T::*id)
{
    QStringList ids;
    if (const auto* byCategory = lists.find(name))
        for (const auto& [categoryId, items] : *byCategory)
            for (const T& item : items)
                ids << item.*id;
    return ids;
}

}  // namespace

RemovedSource describeRemovedSource(const Globals& globals, const QString& name)
{
    RemovedSource removed{name, {}, {}, {}};
    if (const Provider* provider = globals.pds.find(name))
        removed.details = provider->details;
    removed.movieIds = itemIds(globals.p.vodStreams, name, &XStream::streamId);
    removed.seriesIds = itemIds(globals.p.seriesStreams, name, &XSeriesInfo::seriesId);
    return removed;
}

// If the source uses ids a, b and c and another source also uses b, then a and c are removed and 2
// is returned. The count is of ids, whether or not the guide maps held anything for them.
int removeUnsharedGuideChannels(Globals& globals, const QString& name)
{
    ProviderData& p = globals.p;
    const auto* own = p.chans.find(name);
    if (!own)
        return 0;
    QSet<QString> ids = guideIdsOf(*own);
    for (const auto& [source, categories] : p.chans) {
        // The source's own entry is still in the map and has to be skipped, or subtracting it
        // would leave nothing to remove.
        if (source != name)
            ids.subtract(guideIdsOf(categories));
    }
    for (const QString& id : ids) {
        p.epgChans.remove(id);
        p.epgProgs.remove(id);
    }
    return static_cast<int>(ids.size());
}

int removeSourceCatalogue(Globals& globals, const QString& name)
{
    // The guide is keyed by the channels' guide ids, which sources may share: only ids no other source uses go.
    const int guideChannels = removeUnsharedGuideChannels(globals, name);
    ProviderData& p = globals.p;
    p.cats.remove(name);
    p.chans.remove(name);
    p.vodCats.remove(name);
    p.vodStreams.remove(name);
    p.seriesCats.remove(name);
    p.seriesStreams.remove(name);
    return guideChannels;
}

// name and services are taken by value because the coroutine may outlive the caller's arguments
// while suspended. globals is only a reference, so it must stay alive unless the wait ends with
// WaitAbandoned.
QCoro::Task<bool> deleteProvider(Globals& globals, QString name, SourceRemovalServices services)
{
    const Logger& log = globals.logger();
    log.logI(QStringLiteral("deleteProvider: Deleting provider: ") + name);
    // Has to come before the removals below, which erase the record and the lists it copies from.
    RemovedSource removed = describeRemovedSource(globals, name);
    globals.pds.remove(name);
    log.logI(QStringLiteral("deleteProvider: Removed from globals.pds"));

    const int guideChannels = removeSourceCatalogue(globals, name);
    log.logI(QStringLiteral("deleteProvider: Cleared in-memory data structures"));
    log.logI(QStringLiteral("deleteProvider: Cleared EPG data (%1 guide channels)").arg(guideChannels));

    if (services.removeCachedData) {
        std::exception_ptr failure;
        try {
            // Registry and catalogue are already without the source here, so code that runs during
            // the wait no longer finds it there.
            co_await services.removeCachedData(std::move(removed));
        } catch (const glaze::WaitAbandoned&) {
            // The window closed meanwhile: nothing of it is touched any more.
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            log.logI(QStringLiteral("deleteProvider: Error clearing cache files: ") +
                     glaze::describeException(failure));
        }
    }
    // Each callback gets its own try block, so a throw from the first is logged and the second
    // still runs, as does the save after them.
    const auto step = [&](const std::function<void(const QString&)>& remove, const QString& done,
                          const QString& failed) {
        if (!remove)
            return;
        try {
            remove(name);
            log.logI(done);
        } catch (...) {
            log.logI(failed + glaze::describeException(std::current_exception()));
        }
    };
    step(services.removeFromCompletenessTracker, QStringLiteral("deleteProvider: Removed from DataCompletenessTracker"),
         QStringLiteral("deleteProvider: Error removing from DataCompletenessTracker: "));
    step(services.removeFromProgress, QStringLiteral("deleteProvider: Removed from ProgressiveUINotifier"),
         QStringLiteral("deleteProvider: Error removing from ProgressiveUINotifier: "));

    // A failed save does not put the source back: it stays out of this window's registry and
    // catalogue, and false tells the caller that the stored registry was not updated.
    if (!globals.saveProviderDetails()) {
        log.logI(QStringLiteral("deleteProvider: Error deleting provider ") + name +
                 QStringLiteral(": the sources could not be saved"));
        co_return false;
    }
    log.logI(QStringLiteral("deleteProvider: Saved provider details"));
    log.logI(QStringLiteral("deleteProvider: Successfully deleted provider: ") + name);
    co_return true;
}

}  // namespace korvid
