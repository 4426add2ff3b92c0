/*
 * Converts a linked-server entry to the JSON object kept in the preferences and back. Writing
 * leaves out optional members that are unset, and reading starts from a default entry and
 * overwrites only what it finds, so an omitted member comes back as its default. Kind checks go
 * through one helper that throws, which lets the caller set a whole bad entry aside.
 */
#include "app/plex_client/plex_provider_entry.h"

#include "app/plex_client/plex_json.h"

namespace korvid::plex {

namespace {

[[noreturn]] void wrongKind(const char* name, const Json& value)
{
    // The message carries the member's name and kind but not its value: the registry logs this
    // text, and a value under "serverJson" may hold a token.
    throw TypeError(QStringLiteral("\"%1\" is %2").arg(QLatin1String(name), jsonKindName(value)).toStdString());
}

// A null result from member() passes through unchecked, so the caller's if leaves the default in
// place. Only a member that is there and fails isKind throws.
template <typename Check>
const Json* typedMember(const Json& json, const char* name, Check isKind)
{
    const Json* value = plex_json::member(json, name);
    if (value && !isKind(*value))
        wrongKind(name, *value);
    return value;
}

}  // namespace

Json PlexProviderEntry::toJson() const
{
    Json json{{"serverId", utf8(serverId)},
              {"displayName", utf8(displayName)},
              {"hasMovies", hasMovies},
              {"hasShows", hasShows}};
    // Presence is tested, not the number, so a stored 0 is written too.
    if (lastSeenMillis)
        json["lastSeen"] = *lastSeenMillis;
    if (!enabledSections.empty()) {
        Json sections = Json::object();
        for (const auto& [key, value] : enabledSections)
            sections[utf8(key)] = utf8(value);
        json["enabledSections"] = std::move(sections);
    }
    if (serverJson)
        json["serverJson"] = *serverJson;
    return json;
}

PlexProviderEntry PlexProviderEntry::fromJson(const Json& json)
{
    const auto isText = [](const Json& v) {
        return v.is_string();
    };
    const auto isFlag = [](const Json& v) {
        return v.is_boolean();
    };
    PlexProviderEntry entry;
    if (const Json* id = typedMember(json, "serverId", isText))
        entry.serverId = qs(id->get<std::string>());
    if (const Json* name = typedMember(json, "displayName", isText))
        entry.displayName = qs(name->get<std::string>());
    if (const Json* movies = typedMember(json, "hasMovies", isFlag))
        entry.hasMovies = movies->get<bool>();
    if (const Json* shows = typedMember(json, "hasShows", isFlag))
        entry.hasShows = shows->get<bool>();
    // Only whole numbers pass: 1700000000000 is taken, while 1.5 throws.
    if (const Json* seen = typedMember(json, "lastSeen", [](const Json& v) { return v.is_number_integer(); }))
        entry.lastSeenMillis = seen->get<qint64>();
    // Read without typedMember, so a value that is not an object counts as no sections instead of
    // failing the entry.
    if (const Json* sections = plex_json::member(json, "enabledSections"); sections && sections->is_object()) {
        for (const auto& [key, value] : sections->items()) {
            if (value.is_string())
                entry.enabledSections.insertOrAssign(qs(key), qs(value.get<std::string>()));
        }
    }
    if (const Json* server = typedMember(json, "serverJson", [](const Json& v) { return v.is_object(); }))
        entry.serverJson = *server;
    return entry;
}

}  // namespace korvid::plex
