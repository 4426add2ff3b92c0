/*
 * Pairs request ids with promises: add() hands out the future, and complete(), fail() and the
 * destructor settle it through finish(), which removes the entry first.
 */
#include "app/epg/epg_request_table.h"

namespace korvid {

EpgRequestTable::~EpgRequestTable()
{
    while (!_pending.empty()) {
        // Copied because fail() erases the entry that owns the key; that erase is also what ends
        // the loop.
        const QString requestId = _pending.begin()->first;
        fail(requestId, QStringLiteral("the window closed before the guide was read"));
    }
}

QFuture<EpgRequestOutcome> EpgRequestTable::add(const QString& requestId)
{
    auto [it, inserted] = _pending.try_emplace(requestId);
    it->second.start();
    return it->second.future();
}

bool EpgRequestTable::complete(const QString& requestId, glaze::Value reply)
{
    return finish(requestId, EpgRequestOutcome{std::move(reply), {}});
}

bool EpgRequestTable::fail(const QString& requestId, const QString& error)
{
    // An empty error means success to the waiter, so an empty text is replaced.
    return finish(requestId, EpgRequestOutcome{{}, error.isEmpty() ? QStringLiteral("unknown error") : error});
}

bool EpgRequestTable::finish(const QString& requestId, EpgRequestOutcome outcome)
{
    const auto it = _pending.find(requestId);
    if (it == _pending.end())
        return false;
    // Taken out of the map before it is finished, so code woken by the result already finds the id
    // no longer pending.
    QPromise<EpgRequestOutcome> promise = std::move(it->second);
    _pending.erase(it);
    promise.addResult(std::move(outcome));
    promise.finish();
    return true;
}

}  // namespace korvid
