#pragma once

#include "glaze/value.h"

#include <QFuture>
#include <QPromise>
#include <QString>

#include <map>

namespace korvid {

// What a worker request ends with: the reply map, or the error text the worker sent.
struct EpgRequestOutcome {
    glaze::Value reply;
    QString error;  // empty on success

    bool operator==(const EpgRequestOutcome&) const = default;
};

// The window's pending worker requests, by request id: the client registers one before sending, the receiver
// completes it from the worker's reply. GUI thread only.
class EpgRequestTable {
public:
    EpgRequestTable() = default;
    // Fails whatever is still pending: a promise dropped unfinished would hand its waiter a cancelled future
    // without a result.
    ~EpgRequestTable();
    EpgRequestTable(const EpgRequestTable&) = delete;
    EpgRequestTable& operator=(const EpgRequestTable&) = delete;

    QFuture<EpgRequestOutcome> add(const QString& requestId);
    // Remove and complete; false when the id was not pending (already completed or unknown).
    bool complete(const QString& requestId, glaze::Value reply);
    bool fail(const QString& requestId, const QString& error);
    bool isPending(const QString& requestId) const { return _pending.contains(requestId); }

private:
    bool finish(const QString& requestId, EpgRequestOutcome outcome);

    std::map<QString, QPromise<EpgRequestOutcome>> _pending;
};

}  // namespace korvid
