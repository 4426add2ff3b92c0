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
            return _entries[positionOf(*it)].second;
        _index.insert(key, _nextNumber);
        _numbers.push_back(_nextNumber++);
        _entries.emplace_back(key, V{});
        return _entries.back().second;
    }

    void insertOrAssign(const K& key, V value) { (*this)[key] = std::move(value); }

    V* find(const K& key)
    {
        auto it = _index.constFind(key);
        return it == _index.cend() ? nullptr : &_entries[positionOf(*it)].second;
    }
    const V* find(const K& key) const
    {
        auto it = _index.constFind(key);
        return it == _index.cend() ? nullptr : &_entries[positionOf(*it)].second;
    }
    bool contains(const K& key) const { return _index.contains(key); }

    bool remove(const K& key)
    {
        auto it = _index.constFind(key);
        if (it == _index.cend())
            return false;
        // The entries after it move up one place; their numbers stay valid, so the index needs no rebuild.
        const auto at = static_cast<std::ptrdiff_t>(positionOf(*it));
        _index.erase(it);
        _entries.erase(_entries.begin() + at);
        _numbers.erase(_numbers.begin() + at);
        _dense = _dense && at == static_cast<std::ptrdiff_t>(_entries.size());
        if (_dense)
            _nextNumber = _entries.size();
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
        _numbers.clear();
        _index.clear();
        _nextNumber = 0;
        _dense = true;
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
    // Where the entry numbered `number` stands: its number itself until a removal leaves gaps, then found among
    // the ascending numbers.
    std::size_t positionOf(std::size_t number) const
    {
        if (_dense)
            return number;
        return static_cast<std::size_t>(std::lower_bound(_numbers.begin(), _numbers.end(), number) - _numbers.begin());
    }

    void reindex()
    {
        _index.clear();
        _numbers.resize(_entries.size());
        for (std::size_t i = 0; i < _entries.size(); ++i) {
            _index.insert(_entries[i].first, i);
            _numbers[i] = i;
        }
        _nextNumber = _entries.size();
        _dense = true;
    }

    std::vector<Entry> _entries;
    // Each entry's number, given in insertion order and never reused: ascending along _entries, so a removal
    // shifts positions without invalidating the index (key -> number).
    std::vector<std::size_t> _numbers;
    QHash<K, std::size_t> _index;
    std::size_t _nextNumber = 0;
    bool _dense = true;  // _numbers[i] == i for every entry
};

}  // namespace korvid
