#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>

namespace korvid {

class Globals;

// What a source's deletion clears outside the window's Globals; an unset member is skipped. The window wires them
// to its caches (removeProcessedSourceData), its DataCompletenessTracker and its ProgressiveUINotifier.
struct SourceRemovalServices {
    std::function<QCoro::Task<void>(QString sourceName)> removeCachedData;
    std::function<void(const QString& sourceName)> removeFromCompletenessTracker;
    std::function<void(const QString& sourceName)> removeFromProgress;
};

// Deletes a source with what the system keeps for it: its registry entry, its part of the catalogue, the guide
// channels of its channels that no remaining source uses, its processed cache entries and its load progress; then
// saves the registry. Steps after the registry change go on when one fails (logged). True when the registry was
// saved; false (logged) when the save failed, so the caller can say so. GUI thread; the Globals must outlive the
// call.
QCoro::Task<bool> deleteProvider(Globals& globals, QString name, SourceRemovalServices services);

// Removes from the catalogue's guide maps the guide channel ids of `name`'s channels that no other source's
// channels use; returns how many went. Call before the source's channels leave the catalogue.
int removeUnsharedGuideChannels(Globals& globals, const QString& name);

}  // namespace korvid
