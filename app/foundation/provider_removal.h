#pragma once

#include "app/foundation/provider_details.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace korvid {

class Globals;

// What a deleted source's files on disk are found by, taken before its registry entry and its part of the
// catalogue go: its record (the addresses its replies and guide were fetched from) and the ids of its movies and
// series (whose detail replies are stored one by one).
struct RemovedSource {
    QString name;
    std::optional<ProviderDetails> details;  // none when the name was not registered
    QStringList movieIds;
    QStringList seriesIds;
};

// What a source's deletion clears outside the window's Globals; an unset member is skipped. The window wires them
// to its caches (removeProcessedSourceData and the source's other stored files), its DataCompletenessTracker and its
// ProgressiveUINotifier.
struct SourceRemovalServices {
    std::function<QCoro::Task<void>(RemovedSource source)> removeCachedData;
    std::function<void(const QString& sourceName)> removeFromCompletenessTracker;
    std::function<void(const QString& sourceName)> removeFromProgress;
};

// Deletes a source with what the system keeps for it: its registry entry, its part of the catalogue, the guide
// channels of its channels that no remaining source uses, its processed cache entries and its load progress; then
// saves the registry. Steps after the registry change go on when one fails (logged). True when the registry was
// saved; false (logged) when the save failed, so the caller can say so. When the window closes while its cached data
// is removed, removeCachedData throws WaitAbandoned and the deletion ends there, touching the Globals no more. GUI
// thread.
QCoro::Task<bool> deleteProvider(Globals& globals, QString name, SourceRemovalServices services);

// Removes from the catalogue's guide maps the guide channel ids of `name`'s channels that no other source's
// channels use; returns how many went. Call before the source's channels leave the catalogue.
int removeUnsharedGuideChannels(Globals& globals, const QString& name);

// Removes `name`'s part of the catalogue: its six per-source maps and its unshared guide channels (the number
// returned).
int removeSourceCatalogue(Globals& globals, const QString& name);

// What finds `name`'s files on disk, taken from the registry and the catalogue as they are now.
RemovedSource describeRemovedSource(const Globals& globals, const QString& name);

}  // namespace korvid
