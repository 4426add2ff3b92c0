/*
 * Hands users of one key the same mutex through a registry of weak pointers. The registry's own
 * mutex covers only lookup and clean-up, so waiting for one key does not block the others.
 */
#include "app/caches/key_lock.h"

#include <QHash>

namespace korvid {

namespace {

// The process-wide registry (a process service, not per-window state). Entries live while some KeyLock holds them.
struct Registry {
    std::mutex mutex;
    QHash<QString, std::weak_ptr<std::mutex>> locks;

    std::shared_ptr<std::mutex> acquire(const QString& key)
    {
        std::lock_guard guard(mutex);
        // An absent key yields an empty weak pointer, so absent and expired entries both give
        // null.
        auto existing = locks.value(key).lock();
        if (existing)
            return existing;
        auto created = std::make_shared<std::mutex>();
        locks.insert(key, created);
        return created;
    }

    void release(const QString& key, std::shared_ptr<std::mutex>& held)
    {
        std::lock_guard guard(mutex);
        // Dropping the reference under the registry's mutex keeps acquire from reviving the entry
        // between the expiry test and the erase.
        held.reset();
        auto it = locks.find(key);
        if (it != locks.end() && it->expired())
            locks.erase(it);
    }
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

}  // namespace

// The mutex is not recursive: a thread must not take a key it already holds.
KeyLock::KeyLock(const QString& key) : _key(key), _mutex(registry().acquire(key))
{
    _mutex->lock();
}

KeyLock::~KeyLock()
{
    // Unlocking comes first, because release may destroy the mutex.
    _mutex->unlock();
    registry().release(_key, _mutex);
}

}  // namespace korvid
