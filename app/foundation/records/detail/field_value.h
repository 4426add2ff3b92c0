#pragma once

// Internal to the record readers: one field's value in a form both the tree reader (nlohmann) and the bulk
// reader (simdjson on-demand) can give, and the conversion rules over it, written once for both.

#include "app/foundation/records/json.h"

#include <QString>
#include <QStringList>

#include <string_view>

namespace korvid::detail {

struct FieldValue {
    enum class Kind { Absent, Null, Bool, Int, Double, Text, Array, Object };
    Kind kind = Kind::Absent;
    bool boolean = false;
    qint64 integer = 0;
    double real = 0;
    QString text;  // Text: the text; Array/Object: the raw JSON (for the text rule)

    bool isMissing() const { return kind == Kind::Absent || kind == Kind::Null; }

    static FieldValue of(const Json& json);
    static FieldValue ofField(const Json& object, const char* key);  // Absent when the key is not there
};

QString kindName(FieldValue::Kind kind);
[[noreturn]] void throwWrongKind(std::string_view key, const char* expected, const FieldValue& value);

// int rule: absent/null 0; integer; text parsed (0 when invalid); else TypeError.
qint64 intRule(const FieldValue& v, std::string_view key);
// Bulk-list integer: integer; fractional truncated toward zero; absent/null 0; anything else's text parsed.
qint64 intTruncating(const FieldValue& v);
// real rule: absent/null 0; number; text parsed (0 when invalid); else TypeError.
double realRule(const FieldValue& v, std::string_view key);
// Bulk-list real: number; absent/null 0; anything else's text parsed, 0 when invalid.
double realLenient(const FieldValue& v);
// text rule: absent/null ""; a text; anything else its text form.
QString textRule(const FieldValue& v);
// Text with default: absent/null give `fallback`; a text; anything else TypeError.
QString textOr(const FieldValue& v, std::string_view key, const QString& fallback = {});
// Text form of any value (forceString): null "null", numbers their decimal text.
QString textForm(const FieldValue& v);

}  // namespace korvid::detail

namespace korvid::detail {

// Reads named fields of one JSON object with the rules above. Throws TypeError when `object` is not a map.
class ObjectReader {
public:
    ObjectReader(const Json& object, const char* recordName);

    QString text(const char* key, const QString& fallback = {}) const { return textOr(field(key), key, fallback); }
    QString textByRule(const char* key) const { return textRule(field(key)); }
    qint64 integer(const char* key) const { return intRule(field(key), key); }
    double real(const char* key) const { return realRule(field(key), key); }
    FieldValue field(const char* key) const { return FieldValue::ofField(_object, key); }
    // The nested map under `key`; throws TypeError when it is absent or not a map.
    const Json& map(const char* key) const;

private:
    const Json& _object;
};

}  // namespace korvid::detail
