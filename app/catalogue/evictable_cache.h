#pragma once

#include "app/catalogue/memory_monitor.h"
#include "app/foundation/ordered_map.h"

#include "glaze/clock.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace korvid {

// One entry of an EvictableCache. Times are the clock's monotonic microseconds.
template <typename V>
struct CachedItem {
    static constexpr std::int64_t kMaxAgeUs = 3'600'000'000;  // one hour

    V value;
    std::int64_t createdAtUs = 0;
    std::int64_t lastAccessedUs = 0;
    int accessCount = 1;
    // Rises with every read and store of the cache: orders uses that fall on the same clock reading.
    std::uint64_t useOrder = 0;

    // Reads do not extend an entry's life.
    bool isExpired(std::int64_t nowUs) const { return nowUs - createdAtUs > kMaxAgeUs; }
};

// A bounded key-value cache: entries expire one hour after they were stored, a sweep runs every 300 s, and the
// process's memory monitor trims it (low memory: the sweep; critical: down to half its size).
// Owned and used by one thread (the window's GUI thread); its timer and memory callbacks run there.
template <typename K, typename V>
class EvictableCache {
public:
    static constexpr int kSweepIntervalMs = 300'000;

    EvictableCache(int maxSize, const glaze::Clock& clock, MemoryMonitor& monitor, const Logger* errorLog = nullptr)
        : _maxSize(maxSize), _clock(clock), _monitor(monitor), _errorLog(errorLog)
    {
        startAutoEviction();
    }
    EvictableCache(const EvictableCache&) = delete;
    EvictableCache& operator=(const EvictableCache&) = delete;

    std::optional<V> get(const K& key)
    {
        CachedItem<V>* item = _entries.find(key);
        if (!item)
            return std::nullopt;
        const std::int64_t now = _clock.monotonicUs();
        if (item->isExpired(now)) {
            _entries.remove(key);
            return std::nullopt;
        }
        ++item->accessCount;
        item->lastAccessedUs = now;
        item->useOrder = ++_uses;
        return item->value;
    }

    // Storing under a key already held replaces its entry and evicts nothing.
    void put(const K& key, V value)
    {
        if (!_entries.contains(key) && _entries.size() >= _maxSize)
            evictLeastUsed();
        const std::int64_t now = _clock.monotonicUs();
        _entries.insertOrAssign(key, CachedItem<V>{std::move(value), now, now, 1, ++_uses});
    }

    void clear() { _entries.clear(); }
    int length() const { return static_cast<int>(_entries.size()); }
    bool isNotEmpty() const { return !_entries.empty(); }
    int maxSize() const { return _maxSize; }

    // Restarts the sweep timer and registers the memory callbacks again (each call registers once more).
    void startAutoEviction()
    {
        _timer = _clock.createTimer(&_anchor);
        QObject::connect(_timer.get(), &glaze::Timer::timeout, &_anchor, [this] { onAutoEviction(); });
        _timer->start(kSweepIntervalMs);
        _monitor.registerLowMemoryCallback(
            &_anchor, [this] { onLowMemory(); }, _errorLog);
        _monitor.registerCriticalMemoryCallback(
            &_anchor, [this] { onCriticalMemory(); }, _errorLog);
    }

    // Drops expired entries, then the least recently used ones beyond the maximum size.
    void onAutoEviction()
    {
        const std::int64_t now = _clock.monotonicUs();
        std::vector<K> expired;
        for (const auto& [key, item] : _entries)
            if (item.isExpired(now))
                expired.push_back(key);
        for (const K& key : expired)
            _entries.remove(key);
        while (_entries.size() > _maxSize)
            evictLeastUsed();
    }
    void onLowMemory() { onAutoEviction(); }
    void onCriticalMemory()
    {
        while (_entries.size() > _maxSize / 2)
            evictLeastUsed();
    }

private:
    // The entry read or stored longest ago. Uses are ordered by count, not by time: a fast caller (or a virtual
    // clock) makes many on one clock reading. A linear scan: the caches are small.
    void evictLeastUsed()
    {
        const typename OrderedMap<K, CachedItem<V>>::Entry* oldest = nullptr;
        for (const auto& entry : _entries)
            if (!oldest || entry.second.useOrder < oldest->second.useOrder)
                oldest = &entry;
        if (oldest)
            _entries.remove(K(oldest->first));
    }

    int _maxSize;
    const glaze::Clock& _clock;
    MemoryMonitor& _monitor;
    const Logger* _errorLog;
    OrderedMap<K, CachedItem<V>> _entries;
    std::uint64_t _uses = 0;
    // Owns the timer and the memory registrations: they end with the cache.
    QObject _anchor;
    std::unique_ptr<glaze::Timer> _timer;
};

}  // namespace korvid
