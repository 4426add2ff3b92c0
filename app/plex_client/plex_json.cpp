/*
 * Reads loosely typed JSON replies while tolerating differences in form. Lookups go through
 * member, which returns a pointer into the object it was given, so that object must outlive the
 * pointer. The converters accept a null pointer, so a lookup can be passed straight to them.
 * textOrAbsent is the strict one: it throws on a wrong kind.
 */
#include "app/plex_client/plex_json.h"

#include <cmath>

namespace korvid::plex::plex_json {

Json object(const Json& value)
{
    return value.is_object() ? value : Json::object();
}

std::vector<Json> objectList(const Json& value)
{
    std::vector<Json> list;
    if (value.is_array()) {
        list.reserve(value.size());
        // Elements of another kind are not dropped, so count and positions stay: ["a", {"k":1}]
        // gives {} and {"k":1}.
        for (const Json& element : value)
            list.push_back(object(element));
    } else if (value.is_object()) {
        list.push_back(value);
    }
    return list;
}

Json mediaContainer(const Json& reply)
{
    Json outer = object(reply);
    // Looked up directly and not through member, so a MediaContainer that is null yields {} and
    // not the outer reply.
    if (const auto found = outer.find("MediaContainer"); found != outer.end())
        return object(*found);
    return outer;
}

std::vector<Json> childList(const Json& value, const char* name)
{
    const Json* child = value.is_object() ? member(value, name) : nullptr;
    return child ? objectList(*child) : std::vector<Json>{};
}

const Json* member(const Json& object, const char* name)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(name);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

const Json* firstMember(const Json& object, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        // A null under an earlier name falls through to the next: {"key":null,"id":5} read with
        // key, then id, gives 5.
        if (const Json* found = member(object, name))
            return found;
    }
    return nullptr;
}

QString text(const Json* value, const QString& fallback)
{
    if (!value)
        return fallback;
    if (value->is_string())
        return qs(value->get<std::string>());
    // Other kinds give their JSON text: 42 becomes "42" and true becomes "true".
    return qs(value->dump());
}

std::optional<QString> textOrAbsent(const Json& object, const char* name)
{
    const Json* value = member(object, name);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw TypeError(
            QStringLiteral("\"%1\" is %2, not a text").arg(QLatin1String(name), jsonKindName(*value)).toStdString());
    return qs(value->get<std::string>());
}

std::optional<qint64> integer(const Json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<qint64>();
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // Casting a double outside the target's range is undefined. The bound lies below the
        // qint64 maximum of about 9.22e18, so the cast below is defined; -3.7 gives -3.
        if (!std::isfinite(number) || std::abs(number) > 9.0e18)
            return std::nullopt;
        return static_cast<qint64>(std::trunc(number));
    }
    if (value->is_string()) {
        bool ok = false;
        // Only whole numbers parse here: " 42 " gives 42, but the text "12.5" gives none, although
        // the number 12.5 gives 12.
        const qint64 parsed = qs(value->get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(parsed) : std::nullopt;
    }
    return std::nullopt;
}

bool flag(const Json* value)
{
    if (!value)
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return value->get<double>() != 0.0;
    if (value->is_string()) {
        const QString flagText = qs(value->get<std::string>());
        // The text is compared untrimmed, and "2" is false although the number 2 is true.
        return flagText == u"1" || flagText.compare(u"true", Qt::CaseInsensitive) == 0;
    }
    return false;
}

std::optional<QDateTime> date(const Json* value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number_integer()) {
        const qint64 number = value->get<qint64>();
        constexpr qint64 kMillisecondsFrom = 1'000'000'000'000;
        // 1700000000 is read as seconds and 1700000000000 as milliseconds, both the same instant
        // in November 2023. Exactly 10^12 still counts as seconds.
        return number > kMillisecondsFrom ? QDateTime::fromMSecsSinceEpoch(number, Qt::UTC)
                                          : QDateTime::fromSecsSinceEpoch(number, Qt::UTC);
    }
    if (value->is_string()) {
        const QDateTime parsed = QDateTime::fromString(qs(value->get<std::string>()), Qt::ISODateWithMs);
        // A text with an offset is converted: 10:00 at +02:00 becomes 08:00 UTC. One that does not
        // parse falls through to none.
        if (parsed.isValid())
            return parsed.toUTC();
    }
    return std::nullopt;
}

}  // namespace korvid::plex::plex_json
