#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace glaze {

class Value;

// Insertion-ordered map with text keys: channel arguments, worker messages and JSON objects keep their order.
// Small maps (most that cross the channel) are searched linearly; once a map grows past kIndexFrom keys it
// keeps a hash index of key to position, so building or decoding a map stays linear in its size.
class ValueMap {
public:
    using Entry = std::pair<QString, Value>;

    static constexpr std::size_t kIndexFrom = 32;

    ValueMap() = default;
    ValueMap(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key in place (order unchanged) or appends a new key.
    void insert(const QString& key, Value value);
    bool remove(const QString& key);
    [[nodiscard]] const Value* find(const QString& key) const;
    [[nodiscard]] Value* find(const QString& key);
    [[nodiscard]] bool contains(const QString& key) const { return find(key) != nullptr; }
    // The value under key, or a null Value when absent.
    [[nodiscard]] const Value& value(const QString& key) const;
    Value& operator[](const QString& key);

    [[nodiscard]] std::size_t size() const { return _entries.size(); }
    [[nodiscard]] bool empty() const { return _entries.empty(); }
    void reserve(std::size_t n) { _entries.reserve(n); }
    [[nodiscard]] auto begin() const { return _entries.begin(); }
    [[nodiscard]] auto end() const { return _entries.end(); }
    [[nodiscard]] auto begin() { return _entries.begin(); }
    [[nodiscard]] auto end() { return _entries.end(); }

    bool operator==(const ValueMap& other) const;

private:
    [[nodiscard]] std::size_t positionOf(const QString& key) const;  // size() when absent
    void append(const QString& key, Value value);
    void rebuildIndex();

    std::vector<Entry> _entries;
    QHash<QString, std::size_t> _index;  // key -> position in _entries; empty below kIndexFrom keys
};

using ValueList = std::vector<Value>;

// The one dynamic value of the engine layer: what the method channel carries, what workers exchange and what
// JSON converts to. Copies are deep; move it across threads where results are large.
class Value {
public:
    enum class Type { Null, Bool, Int, Double, String, Bytes, List, Map };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : _data(b) {}
    Value(int i) : _data(static_cast<std::int64_t>(i)) {}
    Value(std::int64_t i) : _data(i) {}
    Value(long long i) : _data(static_cast<std::int64_t>(i)) {}
    Value(double d) : _data(d) {}
    Value(QString s) : _data(std::move(s)) {}
    Value(const char16_t* s) : _data(QString::fromUtf16(s)) {}
    Value(QByteArray b) : _data(std::move(b)) {}
    Value(ValueList l) : _data(std::move(l)) {}
    Value(ValueMap m) : _data(std::move(m)) {}

    [[nodiscard]] Type type() const { return static_cast<Type>(_data.index()); }
    [[nodiscard]] bool isNull() const { return type() == Type::Null; }
    [[nodiscard]] bool isBool() const { return type() == Type::Bool; }
    [[nodiscard]] bool isInt() const { return type() == Type::Int; }
    [[nodiscard]] bool isDouble() const { return type() == Type::Double; }
    [[nodiscard]] bool isNumber() const { return isInt() || isDouble(); }
    [[nodiscard]] bool isString() const { return type() == Type::String; }
    [[nodiscard]] bool isBytes() const { return type() == Type::Bytes; }
    [[nodiscard]] bool isList() const { return type() == Type::List; }
    [[nodiscard]] bool isMap() const { return type() == Type::Map; }

    // Typed reads that never throw: a value of another type gives the fallback.
    [[nodiscard]] bool toBool(bool fallback = false) const;
    [[nodiscard]] std::int64_t toInt(std::int64_t fallback = 0) const;  // doubles are truncated
    [[nodiscard]] double toDouble(double fallback = 0.0) const;         // ints are widened
    [[nodiscard]] QString toString(const QString& fallback = {}) const;
    // The value as text: a string as it is, numbers and truth values ("true", "false") written out; else empty.
    [[nodiscard]] QString toText() const;
    [[nodiscard]] QByteArray toBytes() const;

    // Direct access; calling the wrong one is a programming error (std::bad_variant_access).
    [[nodiscard]] const ValueList& list() const { return std::get<ValueList>(_data); }
    [[nodiscard]] ValueList& list() { return std::get<ValueList>(_data); }
    [[nodiscard]] const ValueMap& map() const { return std::get<ValueMap>(_data); }
    [[nodiscard]] ValueMap& map() { return std::get<ValueMap>(_data); }
    [[nodiscard]] const QString& string() const { return std::get<QString>(_data); }

    // Map lookup that tolerates non-maps: a null Value when this is not a map or the key is absent.
    [[nodiscard]] const Value& operator[](const QString& key) const;

    bool operator==(const Value& other) const;

private:
    std::variant<std::monostate, bool, std::int64_t, double, QString, QByteArray, ValueList, ValueMap> _data;
};

}  // namespace glaze
