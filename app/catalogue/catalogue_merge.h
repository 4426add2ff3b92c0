#pragma once

#include "app/catalogue/reply_decoding.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace korvid {

class CatalogueUpdates;
class Globals;

// How decoded records land in the catalogue: one mode per kind of writer.
enum class MergeMode {
    // The worker's whole reply for a source: each part its payload carried replaces what the source held for that
    // part, so renamed, removed and changed items are applied. Parts the payload did not carry stay as they are.
    replaceSources,
    // The worker's partial or streamed chunk: items are added by identity, stored ones are never replaced or
    // removed.
    identity,
    // The cache-first start, from the replies an earlier run left on disk: as replaceSources, but a carried part
    // that is empty keeps what is stored (a stored empty reply is no reason to drop what another load brought).
    cachedStart,
    // Another window's catalogue handed over: for each part it carries, its sources replace the window's (sources
    // it does not carry go). Its sources need not be registered yet (the registry comes in a chunk of its own),
    // and nothing is announced: the hand-over refreshes the main screen itself once the catalogue is whole.
    handOver,
};

// The window the merge writes into. `owner` dies with the window: a merge that finds it gone after a yield
// stops (with WindowClosed) without touching anything more.
struct MergeTarget {
    Globals& globals;
    CatalogueUpdates& updates;
    QPointer<QObject> owner;
};

// Raised in a merge whose window closed while it yielded.
class WindowClosed : public std::runtime_error {
public:
    WindowClosed() : std::runtime_error("the window closed") {}
};

// Walks merges in slices: after every `batchSize` entries, or once `itemBudget` items have been handled since the
// last pause, it yields to the event loop, so the GUI thread never holds a long stretch of catalogue work.
class MergeSlicer {
public:
    MergeSlicer(QPointer<QObject> owner, int batchSize, qsizetype itemBudget = 20'000)
        : _owner(std::move(owner)), _batchSize(batchSize), _itemBudget(itemBudget)
    {
    }

    // Call after each entry with the number of items it handled.
    QCoro::Task<> afterEntry(qsizetype items = 1);
    void setBatchSize(int batchSize) { _batchSize = batchSize; }
    int yields() const { return _yields; }

private:
    QPointer<QObject> _owner;
    int _batchSize;
    qsizetype _itemBudget;
    int _entries = 0;
    qsizetype _items = 0;
    int _yields = 0;
};

// The identities one list held when a merge last appended to it, and where and how long the list then was.
template <typename Id>
struct KnownIdentities {
    const void* data = nullptr;
    std::size_t size = 0;
    QSet<Id> ids;
};

// What a run of identity merges into the same lists (a streamed part's chunks) knows of them, by source and
// category id, so that each merge reads only its own items instead of every stored identity again. A list found at
// another place or of another length than the run's last merge left it was changed by another writer meanwhile: its
// identities are read again.
struct IdentityMemo {
    QHash<QString, QHash<QString, KnownIdentities<qint64>>> channels;
    QHash<QString, QHash<QString, KnownIdentities<QString>>> movies;
    QHash<QString, QHash<QString, KnownIdentities<QString>>> series;
};

// What a streamed part's run of merges keeps from one chunk to the next: the identities its chunks stored, and what
// its first chunks replaced, which is put back when the part's reply breaks off half-way.
struct StreamedPart {
    IdentityMemo identities;
    DecodedCatalogue replaced;
};

// Frees a finished part's run on a pool thread: what it replaced may be a whole list.
void releaseStreamedPart(std::shared_ptr<StreamedPart> part);

// The one way records are written into the window's catalogue, by every writer (see MergeMode). On the GUI thread;
// announces each merged source once per kind (category, channel, VOD) through its throttled notifiers, flushed at
// the end; guide data goes to the guide notifier. With `specificProviderName`, only that source's entries are
// merged (guide data whole). Replaced data is released on a pool thread. Throws WindowClosed when the window goes
// mid-merge. A merge given a streamed part's run keeps the run's identities up to date for its next merge and keeps
// what it replaces there instead of releasing it; the run must outlive the merge.
QCoro::Task<> mergeProcessedDataIntoGlobals(MergeTarget target, DecodedCatalogue decoded, MergeMode mode,
                                            std::optional<QString> specificProviderName = std::nullopt,
                                            StreamedPart* run = nullptr);

}  // namespace korvid
