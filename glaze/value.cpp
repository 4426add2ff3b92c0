/*
 * Implements the insertion-ordered map and the dynamic value that can hold it. Key lookups go
 * through positionOf, which gives the entry count for an absent key, while append and rebuildIndex
 * keep the hash index in step with the entry vector. Typed reads test which alternative is stored
 * and give a fallback for the others.
 */
#include "glaze/value.h"

#include <cmath>

namespace glaze {

namespace {
const Value& nullValue()
{
    // Immutable and shared by every window: a constant, not per-window state.
    static const Value kNull;
    return kNull;
}
}  // namespace

ValueMap::ValueMap(std::initializer_list<Entry> entries)
{
    for (const auto& [key, value] : entries)
        insert(key, value);
}

std::size_t ValueMap::positionOf(const QString& key) const
{
    // The index is either empty or holds every key, so a miss here is final and needs no scan.
    if (!_index.isEmpty())
        return _index.value(key, _entries.size());
    for (std::size_t i = 0; i < _entries.size(); ++i)
        if (_entries[i].first == key)
            return i;
    return _entries.size();
}

void ValueMap::append(const QString& key, Value value)
{
    _entries.emplace_back(key, std::move(value));
    // The 33rd key builds the index; after that each append adds one position instead of going
    // over the whole map.
    if (!_index.isEmpty())
        _index.insert(key, _entries.size() - 1);
    else if (_entries.size() > kIndexFrom)
        rebuildIndex();
}

void ValueMap::rebuildIndex()
{
    _index.clear();
    // A removal that takes the map from 33 keys to 32 ends here, with the index dropped and linear
    // search back in use.
    if (_entries.size() <= kIndexFrom)
        return;
    _index.reserve(static_cast<qsizetype>(_entries.size()));
    for (std::size_t i = 0; i < _entries.size(); ++i)
        _index.insert(_entries[i].first, i);
}

void ValueMap::insert(const QString& key, Value value)
{
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    append(key, std::move(value));
}

bool ValueMap::remove(const QString& key)
{
    const std::size_t at = positionOf(key);
    if (at == _entries.size())
        return false;
    _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(at));
    // Positions after the removed key moved: a removal costs a pass over the map either way.
    rebuildIndex();
    return true;
}

const Value* ValueMap::find(const QString& key) const
{
    const std::size_t at = positionOf(key);
    return at == _entries.size() ? nullptr : &_entries[at].second;
}

Value* ValueMap::find(const QString& key)
{
    const std::size_t at = positionOf(key);
    return at == _entries.size() ? nullptr : &_entries[at].second;
}

const Value& ValueMap::value(const QString& key) const
{
    const Value* found = find(key);
    return found ? *found : nullValue();
}

// The reference points into the entry vector: appending another key may reallocate it and leave
// the reference dangling.
Value& ValueMap::operator[](const QString& key)
{
    if (Value* existing = find(key))
        return *existing;
    append(key, Value());
    return _entries.back().second;
}

bool ValueMap::operator==(const ValueMap& other) const
{
    // Order counts: the same pairs inserted in another order compare unequal.
    return _entries == other._entries;
}

bool Value::toBool(bool fallback) const
{
    if (const bool* b = std::get_if<bool>(&_data))
        return *b;
    return fallback;
}

std::int64_t Value::toInt(std::int64_t fallback) const
{
    if (const std::int64_t* i = std::get_if<std::int64_t>(&_data))
        return *i;
    if (const double* d = std::get_if<double>(&_data)) {
        // The bound lies just below 2^63, as casting a double outside the integer's range is
        // undefined. 2.9 gives 2, -2.9 gives -2, and NaN gives the fallback.
        if (std::isfinite(*d) && std::fabs(*d) < 9.2e18)
            return static_cast<std::int64_t>(*d);
    }
    return fallback;
}

double Value::toDouble(double fallback) const
{
    if (const double* d = std::get_if<double>(&_data))
        return *d;
    if (const std::int64_t* i = std::get_if<std::int64_t>(&_data))
        return static_cast<double>(*i);
    return fallback;
}

QString Value::toString(const QString& fallback) const
{
    if (const QString* s = std::get_if<QString>(&_data))
        return *s;
    return fallback;
}

QString Value::toText() const
{
    switch (type()) {
        case Type::String:
            return string();
        case Type::Int:
            return QString::number(toInt());
        case Type::Double:
            // Qt's default keeps six significant digits: 0.1234567 becomes 0.123457.
            return QString::number(toDouble());
        case Type::Bool:
            return toBool() ? QStringLiteral("true") : QStringLiteral("false");
        default:
            return {};
    }
}

QByteArray Value::toBytes() const
{
    if (const QByteArray* b = std::get_if<QByteArray>(&_data))
        return *b;
    return {};
}

const Value& Value::operator[](const QString& key) const
{
    if (const ValueMap* m = std::get_if<ValueMap>(&_data))
        return m->value(key);
    return nullValue();
}

bool Value::operator==(const Value& other) const
{
    // NaN equals NaN here so that a value that went through the codec compares equal to what was sent.
    const double* a = std::get_if<double>(&_data);
    const double* b = std::get_if<double>(&other._data);
    if (a && b && std::isnan(*a) && std::isnan(*b))
        return true;
    // Int 1 and Double 1.0 differ, being different alternatives. Lists and maps compare their
    // elements through this operator, so a nested NaN matches too.
    return _data == other._data;
}

}  // namespace glaze
