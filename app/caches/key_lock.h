#pragma once

#include <QString>

#include <memory>
#include <mutex>

namespace korvid {

// A process-wide lock per cache entry: every window and worker of the process shares the disk caches, so the
// steps that replace or read an entry's files (never network I/O) run under the lock of that entry's path.
// Any thread may take one; the lock is released when the object dies.
class KeyLock {
public:
    explicit KeyLock(const QString& key);
    ~KeyLock();
    KeyLock(const KeyLock&) = delete;
    KeyLock& operator=(const KeyLock&) = delete;

private:
    QString _key;
    std::shared_ptr<std::mutex> _mutex;
};

}  // namespace korvid
