#pragma once

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace korvid {

// A map that keeps insertion order, as every registry and catalogue map of the system does: assigning to a key
// already present keeps its place, a new key goes last, removing and re-adding a key moves it to the end.
// Not thread-safe; owned by one thread like the data it holds.
template <typename K, typename V>
class OrderedMap {
public:
    using Entry = std::pair<K, V>;
    using const_iterator = typename std::vector<Entry>::const_iterator;
    using iterator = typename std::vector<Entry>::iterator;

    // The value under `key`, inserted (default-constructed, last) when absent.
    V& operator[](const K& key)
    {
        if (auto it = _index.constFind(key); it != _index.cend())
            return _entries[*it].second;
        _index.insert(key, static_cast<qsizetype>(_entries.size()));
        _entries.emplace_back(key, V{});
        return _entries.back().second;
    }

    void insertOrAssign(const K& key, V value) { (*this)[key] = std::move(value); }

    V* find(const K& key)
    {
        auto it = _index.constFind(key);
        return it == _index.cend() ? nullptr : &_entries[*it].second;
    }
    const V* find(const K& key) const
    {
        auto it = _index.constFind(key);
        return it == _index.cend() ? nullptr : &_entries[*it].second;
    }
    bool contains(const K& key) const { return _index.contains(key); }

    bool remove(const K& key)
    {
        auto it = _index.constFind(key);
        if (it == _index.cend())
            return false;
        _entries.erase(_entries.begin() + *it);
        reindex();
        return true;
    }

    // Removes every entry whose key satisfies `pred`; returns how many went.
    template <typename Pred>
    qsizetype removeIf(Pred pred)
    {
        const auto before = _entries.size();
        std::erase_if(_entries, [&](const Entry& e) { return pred(e.first); });
        if (_entries.size() != before)
            reindex();
        return static_cast<qsizetype>(before - _entries.size());
    }

    void clear()
    {
        _entries.clear();
        _index.clear();
    }
    qsizetype size() const { return static_cast<qsizetype>(_entries.size()); }
    bool empty() const { return _entries.empty(); }

    // Entries in order. Keys must not be changed through these iterators.
    iterator begin() { return _entries.begin(); }
    iterator end() { return _entries.end(); }
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }

    std::vector<K> keys() const
    {
        std::vector<K> out;
        out.reserve(_entries.size());
        for (const auto& e : _entries)
            out.push_back(e.first);
        return out;
    }

    // Equal when the same keys hold equal values in the same order.
    bool operator==(const OrderedMap& other) const { return _entries == other._entries; }

private:
    void reindex()
    {
        _index.clear();
        for (qsizetype i = 0; i < static_cast<qsizetype>(_entries.size()); ++i)
            _index.insert(_entries[i].first, i);
    }

    std::vector<Entry> _entries;
    QHash<K, qsizetype> _index;
};

}  // namespace korvid
