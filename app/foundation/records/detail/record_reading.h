#pragma once

// Internal: the JSON readers' rules over the field tables, shared by the tree readers (fromJson) and the bulk
// reader (bulk_reader.cpp), and the records' stored form (toJson).

#include "app/foundation/records/detail/field_value.h"
#include "app/foundation/records/xtream_fields.h"

#include <array>
#include <cstddef>
#include <utility>

namespace korvid::detail {

// How the JSON readers take numbers: by the int and real rules, or as the movie lists are read (a fraction
// truncated, anything else's text parsed, never an error).
enum class NumberRule { strict, lenient };

// Collects one record field by field. A half-scale rating counts only when its full-scale field comes out 0, so it
// waits for finish().
template <typename Record>
class RecordBuilder {
public:
    explicit RecordBuilder(NumberRule numbers) : _numbers(numbers) {}

    // Throws TypeError for a value of the wrong kind. A text list is not read here (applyList).
    void apply(const FieldRow<Record>& row, const FieldValue& value)
    {
        switch (row.kind) {
            case FieldKind::text: {
                QString text = textOr(value, row.key);
                if (row.role == FieldRole::stored)
                    fieldOf<QString>(_record, row) = std::move(text);
                break;
            }
            case FieldKind::id:
                fieldOf<QString>(_record, row) = textRule(value);
                break;
            case FieldKind::integer:
                fieldOf<qint64>(_record, row) =
                    _numbers == NumberRule::strict ? intRule(value, row.key) : intTruncating(value);
                break;
            case FieldKind::real: {
                const double real = _numbers == NumberRule::strict ? realRule(value, row.key) : realLenient(value);
                if (row.role == FieldRole::halfScale) {
                    _halfScale = &row;
                    _halfScaleValue = real;
                } else {
                    fieldOf<double>(_record, row) = real;
                }
                break;
            }
            case FieldKind::textList:
                break;
        }
    }

    // A text list under `row`'s key of `object`: absent or null gives none, null items are skipped, the others are
    // kept in their text form; anything but a list is a TypeError.
    void applyList(const FieldRow<Record>& row, const Json& object)
    {
        const auto it = object.find(row.key.data());
        if (it == object.end() || it->is_null())
            return;
        if (!it->is_array())
            throwWrongKind(row.key, "List", FieldValue::of(*it));
        QStringList& texts = fieldOf<QStringList>(_record, row);
        for (const Json& item : *it) {
            if (!item.is_null())
                texts.append(textForm(FieldValue::of(item)));
        }
    }

    Record finish()
    {
        if (_halfScale) {
            double& full = fieldOf<double>(_record, *_halfScale);
            if (full == 0 && _halfScaleValue > 0)
                full = _halfScaleValue * 2;
        }
        return std::move(_record);
    }

private:
    NumberRule _numbers;
    Record _record;
    const FieldRow<Record>* _halfScale = nullptr;
    double _halfScaleValue = 0;
};

// One pass over the keys of `object` in its order, so the first bad field in the object gives the error; keys the
// table does not know are passed over.
template <const auto& kTable>
RecordOf<kTable> readByKeys(const Json& object, NumberRule numbers)
{
    RecordBuilder<RecordOf<kTable>> builder(numbers);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (const int row = rowIndex<kTable>(it.key()); row >= 0)
            builder.apply(kTable[static_cast<std::size_t>(row)], FieldValue::of(it.value()));
    }
    return builder.finish();
}

// The rows in the order the plain reader tests them: by plainOrder, table order among equals.
template <const auto& kTable>
constexpr auto plainReadOrder()
{
    std::array<std::size_t, kTable.size()> order{};
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::size_t at = i;
        while (at > 0 && kTable[order[at - 1]].plainOrder > kTable[i].plainOrder) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = i;
    }
    return order;
}

// Field by field in plainReadOrder with the int and real rules; throws TypeError naming `recordName` when `json`
// is not a map, else for the first bad field in that order.
template <const auto& kTable>
RecordOf<kTable> readInPlainOrder(const Json& json, const char* recordName)
{
    const ObjectReader reader(json, recordName);
    RecordBuilder<RecordOf<kTable>> builder(NumberRule::strict);
    static constexpr auto kOrder = plainReadOrder<kTable>();
    for (const std::size_t index : kOrder) {
        const auto& row = kTable[index];
        if (row.kind == FieldKind::textList)
            builder.applyList(row, json);
        else
            builder.apply(row, reader.field(row.key.data()));
    }
    return builder.finish();
}

// The stored fields in table order: texts and ids as texts, numbers as numbers, text lists as lists.
template <const auto& kTable>
Json storedForm(const RecordOf<kTable>& record)
{
    Json json = Json::object();
    for (const auto& row : kTable) {
        if (row.role != FieldRole::stored)
            continue;
        Json& value = json[row.key.data()];
        switch (row.kind) {
            case FieldKind::text:
            case FieldKind::id:
                value = utf8(fieldOf<QString>(record, row));
                break;
            case FieldKind::integer:
                value = fieldOf<qint64>(record, row);
                break;
            case FieldKind::real:
                value = fieldOf<double>(record, row);
                break;
            case FieldKind::textList:
                value = Json::array();
                for (const QString& text : fieldOf<QStringList>(record, row))
                    value.push_back(utf8(text));
                break;
        }
    }
    return json;
}

}  // namespace korvid::detail
