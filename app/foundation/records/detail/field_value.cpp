/*
 * Turns a JSON value into a tagged FieldValue and converts that to numbers or text under strict or
 * lenient rules. The strict rules throw TypeError for a kind they don't take, while the lenient
 * ones fall back on the value's text form. Both hand texts to the same number parsers, which
 * answer 0 for text they can't read. ObjectReader checks once that it was given an object, so its
 * lookups can rely on that.
 */
#include "app/foundation/records/detail/field_value.h"

#include "app/foundation/util/force_convert.h"

#include <QLocale>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

namespace korvid::detail {

FieldValue FieldValue::of(const Json& json)
{
    FieldValue v;
    switch (json.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            v.kind = Kind::Null;
            break;
        case Json::value_t::boolean:
            v.kind = Kind::Bool;
            v.boolean = json.get<bool>();
            break;
        case Json::value_t::number_integer:
            v.kind = Kind::Int;
            v.integer = json.get<qint64>();
            break;
        case Json::value_t::number_unsigned: {
            const auto u = json.get<std::uint64_t>();
            // The signed maximum, 9223372036854775807, still becomes an Int; one more would turn
            // negative in a qint64, so it is kept as a Double at the cost of exact digits.
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())) {
                v.kind = Kind::Int;
                v.integer = static_cast<qint64>(u);
            } else {
                v.kind = Kind::Double;
                v.real = static_cast<double>(u);
            }
            break;
        }
        case Json::value_t::number_float:
            v.kind = Kind::Double;
            v.real = json.get<double>();
            break;
        case Json::value_t::string:
            v.kind = Kind::Text;
            v.text = qs(json.get_ref<const std::string&>());
            break;
        case Json::value_t::array:
            v.kind = Kind::Array;
            // Containers are flattened to compact JSON text, which textForm later returns
            // unchanged.
            v.text = qs(json.dump());
            break;
        case Json::value_t::object:
            v.kind = Kind::Object;
            v.text = qs(json.dump());
            break;
        case Json::value_t::binary:
            v.kind = Kind::Array;
            v.text = qs(json.dump());
            break;
    }
    return v;
}

// A non-object and a missing key both give a default FieldValue, while a key holding null goes
// through of() and becomes Null.
FieldValue FieldValue::ofField(const Json& object, const char* key)
{
    if (!object.is_object())
        return {};
    auto it = object.find(key);
    if (it == object.end())
        return {};
    return of(*it);
}

QString kindName(FieldValue::Kind kind)
{
    switch (kind) {
        case FieldValue::Kind::Absent:
            return QStringLiteral("absent");
        case FieldValue::Kind::Null:
            return QStringLiteral("null");
        case FieldValue::Kind::Bool:
            return QStringLiteral("bool");
        case FieldValue::Kind::Int:
            return QStringLiteral("int");
        case FieldValue::Kind::Double:
            return QStringLiteral("double");
        case FieldValue::Kind::Text:
            return QStringLiteral("String");
        case FieldValue::Kind::Array:
            return QStringLiteral("List");
        case FieldValue::Kind::Object:
            return QStringLiteral("Map");
    }
    return {};
}

// Must not return: the rules below call it in branches that have no value to give back. A boolean
// read by intRule under "num" reports: type 'bool' is not a subtype of type 'int' for "num".
void throwWrongKind(std::string_view key, const char* expected, const FieldValue& value)
{
    throw TypeError("type '" + utf8(kindName(value.kind)) + "' is not a subtype of type '" + expected + "' for \"" +
                    std::string(key) + "\"");
}

// A Double is refused even when whole: 3.0 throws, yet the text "3" gives 3. Unreadable text is no
// error and gives 0.
qint64 intRule(const FieldValue& v, std::string_view key)
{
    switch (v.kind) {
        case FieldValue::Kind::Absent:
        case FieldValue::Kind::Null:
            return 0;
        case FieldValue::Kind::Int:
            return v.integer;
        case FieldValue::Kind::Text:
            return util::parseLenientInt(v.text);
        default:
            throwWrongKind(key, "int", v);
    }
}

qint64 intTruncating(const FieldValue& v)
{
    switch (v.kind) {
        case FieldValue::Kind::Absent:
        case FieldValue::Kind::Null:
            return 0;
        case FieldValue::Kind::Int:
            return v.integer;
        case FieldValue::Kind::Double:
            // Casting NaN, an infinity or a value outside the qint64 range is undefined behaviour,
            // so these give 0. The bound lies slightly below 2^63 (about 9.223e18), so the few
            // values in between give 0 too.
            if (!std::isfinite(v.real) || std::fabs(v.real) >= 9.2e18)
                return 0;
            // Rounds toward zero: -3.7 becomes -3.
            return static_cast<qint64>(std::trunc(v.real));
        default:
            // Text is parsed as it stands; a boolean or container goes through its text form, so
            // true becomes "true" and then 0 where intRule would throw.
            return util::parseLenientInt(textForm(v));
    }
}

double realRule(const FieldValue& v, std::string_view key)
{
    switch (v.kind) {
        case FieldValue::Kind::Absent:
        case FieldValue::Kind::Null:
            return 0;
        case FieldValue::Kind::Int:
            return static_cast<double>(v.integer);
        case FieldValue::Kind::Double:
            return v.real;
        case FieldValue::Kind::Text:
            return util::parseLenientDouble(v.text);
        default:
            throwWrongKind(key, "double", v);
    }
}

// Differs from realRule only for booleans and containers, which are parsed from their text form
// instead of throwing.
double realLenient(const FieldValue& v)
{
    switch (v.kind) {
        case FieldValue::Kind::Absent:
        case FieldValue::Kind::Null:
            return 0;
        case FieldValue::Kind::Int:
            return static_cast<double>(v.integer);
        case FieldValue::Kind::Double:
            return v.real;
        default:
            return util::parseLenientDouble(textForm(v));
    }
}

// A missing value gives a null QString here; calling textForm directly would give the four letters
// "null".
QString textRule(const FieldValue& v)
{
    return v.isMissing() ? QString() : textForm(v);
}

// The fallback replaces only a missing value: an empty text is returned as it is, and a number
// throws instead of being converted.
QString textOr(const FieldValue& v, std::string_view key, const QString& fallback)
{
    if (v.isMissing())
        return fallback;
    if (v.kind != FieldValue::Kind::Text)
        throwWrongKind(key, "String", v);
    return v.text;
}

QString textForm(const FieldValue& v)
{
    switch (v.kind) {
        case FieldValue::Kind::Absent:
        case FieldValue::Kind::Null:
            return QStringLiteral("null");
        case FieldValue::Kind::Bool:
            return v.boolean ? QStringLiteral("true") : QStringLiteral("false");
        case FieldValue::Kind::Int:
            return QString::number(v.integer);
        case FieldValue::Kind::Double:
            // The JSON writer keeps a real recognisable as one: 5.0 gives "5.0", where the Int 5
            // gives "5". NaN and infinities come out as "null".
            return qs(Json(v.real).dump());
        case FieldValue::Kind::Text:
        case FieldValue::Kind::Array:
        case FieldValue::Kind::Object:
            return v.text;
    }
    return {};
}

}  // namespace korvid::detail

namespace korvid::util {

qint64 forceInt(const Json& value)
{
    // There is no field name here, so "value" stands in as the key in the error message.
    return detail::intRule(detail::FieldValue::of(value), "value");
}
double forceDouble(const Json& value)
{
    return detail::realRule(detail::FieldValue::of(value), "value");
}
QString forceString(const Json& value)
{
    return detail::textForm(detail::FieldValue::of(value));
}

namespace {

// Plain decimal digits only, few enough that no overflow is possible: the common case of the lists, read
// without the general path's checks and conversion.
std::optional<qint64> plainDecimal(QStringView t)
{
    // Eighteen nines stay below the qint64 maximum of about 9.22e18, but nineteen digits may not,
    // so longer texts take the general path.
    if (t.isEmpty() || t.size() > 18)
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : t) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// "-"? digits ("." digits)?: parsed straight from the characters. Like the general path, the result is the
// correctly rounded nearest double, so both give the same value.
std::optional<double> plainDecimalFraction(QStringView t)
{
    std::array<char, 32> ascii{};
    if (t.isEmpty() || t.size() > static_cast<qsizetype>(ascii.size()))
        return std::nullopt;
    // A leading plus is not taken here, so "+1.5" is left to the general path. For "-12.5" the
    // scan starts at 1, stops at the dot at 3, and runs from 4 to the end at 5.
    qsizetype i = t.front() == u'-' ? 1 : 0;
    const qsizetype intStart = i;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9')
        ++i;
    if (i == intStart)
        return std::nullopt;
    if (i < t.size()) {
        if (t[i] != u'.')
            return std::nullopt;
        const qsizetype fracStart = ++i;
        while (i < t.size() && t[i] >= u'0' && t[i] <= u'9')
            ++i;
        // Digits are required on both sides of the dot; "5." and ".5" are left to the general
        // path.
        if (i == fracStart || i != t.size())
            return std::nullopt;
    }
    // The scan let through only '-', '.' and ASCII digits, so narrowing to char loses nothing.
    for (qsizetype k = 0; k < t.size(); ++k)
        ascii[static_cast<std::size_t>(k)] = static_cast<char>(t[k].unicode());
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + t.size(), value);
    if (error != std::errc() || end != ascii.data() + t.size())
        return std::nullopt;
    return value;
}

}  // namespace

// Reads the whole text or gives 0, so "12abc" is 0, not 12. " -0x1F " is trimmed, loses its sign
// and prefix, reads 1F as 31 and returns -31.
qint64 parseLenientInt(QStringView text)
{
    QStringView t = text.trimmed();
    if (t.isEmpty())
        return 0;
    if (const std::optional<qint64> plain = plainDecimal(t))
        return *plain;
    bool negative = false;
    if (t.front() == u'+' || t.front() == u'-') {
        negative = t.front() == u'-';
        t = t.mid(1);
    }
    int base = 10;
    // A bare "0x" is too short to count as hex; it stays decimal and fails at the x.
    if (t.size() > 2 && t.front() == u'0' && (t.at(1) == u'x' || t.at(1) == u'X')) {
        base = 16;
        t = t.mid(2);
    }
    if (t.isEmpty())
        return 0;
    for (QChar c : t) {  // toLongLong would accept its own prefixes and signs again
        const bool digit =
            base == 10 ? c.isDigit() && c.unicode() < 128 : QStringView(u"0123456789abcdefABCDEF").contains(c);
        if (!digit)
            return 0;
    }
    bool ok = false;
    // Parsed unsigned because the magnitude of the lowest qint64, 2^63, doesn't fit a signed one.
    const qulonglong magnitude = t.toULongLong(&ok, base);
    if (!ok)
        return 0;
    const auto max = static_cast<qulonglong>(std::numeric_limits<qint64>::max());
    if (negative) {
        if (magnitude > max + 1)
            return 0;
        // 2^63 can't be cast and then negated, so the minimum is returned directly.
        return magnitude == max + 1 ? std::numeric_limits<qint64>::min() : -static_cast<qint64>(magnitude);
    }
    // Too large a value gives 0, not the nearest limit.
    return magnitude > max ? 0 : static_cast<qint64>(magnitude);
}

double parseLenientDouble(QStringView text)
{
    QStringView t = text.trimmed();
    if (t.isEmpty())
        return 0;
    if (const std::optional<double> plain = plainDecimalFraction(t))
        return *plain;
    if (t == u"NaN")
        return std::numeric_limits<double>::quiet_NaN();
    if (t == u"Infinity" || t == u"+Infinity")
        return std::numeric_limits<double>::infinity();
    if (t == u"-Infinity")
        return -std::numeric_limits<double>::infinity();
    for (QChar c : t) {  // a literal only: no hex, no "inf"/"nan" spellings of the C library
        if (!(c.isDigit() && c.unicode() < 128) && !QStringView(u"+-.eE").contains(c))
            return 0;
    }
    bool ok = false;
    // The C locale keeps the dot as decimal separator whatever the user's settings.
    const double value = QLocale::c().toDouble(t, &ok);
    return ok ? value : 0;
}

}  // namespace korvid::util

namespace korvid::detail {

ObjectReader::ObjectReader(const Json& object, const char* recordName) : _object(object)
{
    if (!object.is_object()) {
        throw TypeError(std::string(recordName) + ": expected a map, got " + utf8(jsonKindName(object)));
    }
}

// The reference points into the object being read, so it must not outlive it. A missing key, a
// null and any other non-object all throw.
const Json& ObjectReader::map(const char* key) const
{
    auto it = _object.find(key);
    // The end iterator can't be dereferenced, so a missing key is reported through a default
    // FieldValue.
    if (it == _object.end() || !it->is_object())
        throwWrongKind(key, "Map", it == _object.end() ? FieldValue{} : FieldValue::of(*it));
    return *it;
}

}  // namespace korvid::detail
