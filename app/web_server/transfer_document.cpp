/*
 * Turns the window's configuration into one JSON document and reads such a document back into an
 * ImportPlan. Both directions walk the same table of setting keys, so a setting listed there is
 * exported and imported alike. Reading changes nothing outside the plan: structural errors throw,
 * while a setting of the wrong kind is skipped. The caller applies the plan, and can use
 * sameServers() to learn whether the linked Plex servers would change.
 */
#include "app/web_server/transfer_document.h"

#include "app/foundation/globals.h"
#include "app/web_server/access_code.h"
#include "app/web_server/provider_records.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"

#include <map>
#include <variant>

namespace korvid::web {
namespace {

// The import route writes the token under its own constant with this same key; the two must stay
// equal, or an export would miss an imported token.
const QString kPlexTokenKey = QStringLiteral("plex.auth.token");

// The document's setting keys, in its order, each with its preference in the settings table.
struct ExportedSetting {
    const char* key;
    const char16_t* preference;
};

// The left name is what documents contain, so renaming one makes the import pass over that setting
// in documents already exported. The right name must exist in kSettingsTable, or settingRow()
// throws.
constexpr std::array<ExportedSetting, 16> kExportedSettings{{
    {"networkCacheDurationMs", u"network_cache_duration_ms"},
    {"guideUpdateIntervalMs", u"guide_update_interval_ms"},
    {"forceLandscape", u"force_landscape_mode"},
    {"allowPiP", u"allow_pip_mode"},
    {"preferHighQualityStreams", u"prefer_high_quality_streams"},
    {"defaultAudioLanguage", u"default_audio_language"},
    {"defaultSubtitleLanguage", u"default_subtitle_language"},
    {"updateChannel", u"update_channel"},
    {"experimental", u"experimental"},
    {"errorReportingEnabled", u"error_reporting_enabled"},
    {"channelsProcessingIntervalMs", u"channels_processing_interval_ms"},
    {"vodProcessingIntervalMs", u"vod_processing_interval_ms"},
    {"seriesProcessingIntervalMs", u"series_processing_interval_ms"},
    {"epgProcessingIntervalMs", u"epg_processing_interval_ms"},
    {"webServerPort", u"web_server_port"},
    {"webServerPassword", u"web_server_password"},
}};

const SettingRow& settingRow(const char16_t* preference)
{
    // The view compares the characters; comparing the two pointers would only compare addresses.
    for (const SettingRow& row : kSettingsTable) {
        if (std::u16string_view(row.key) == preference)
            return row;
    }
    throw std::logic_error("a setting of the document is not in the settings table");
}

Json settingValue(const AppSettings& settings, const SettingRow& row)
{
    // row.field is a variant of pointers to AppSettings members, so the visit picks the member's
    // type at compile time. Text goes through std::string because the JSON value is built from
    // that, not from a QString.
    return std::visit(
        [&](auto field) -> Json {
            using Value = std::remove_cvref_t<decltype(settings.*field)>;
            if constexpr (std::is_same_v<Value, QString>)
                return (settings.*field).toStdString();
            else
                return settings.*field;
        },
        row.field);
}

// Applies the value when it has the setting's kind; anything else is skipped.
void applySetting(AppSettings& settings, const SettingRow& row, const Json& value)
{
    std::visit(
        [&](auto field) {
            using Value = std::remove_cvref_t<decltype(settings.*field)>;
            if constexpr (std::is_same_v<Value, QString>) {
                if (value.is_string())
                    settings.*field = qs(value.get<std::string>());
            } else if constexpr (std::is_same_v<Value, bool>) {
                // Booleans have their own branch so that a number is not taken for a switch: 1
                // leaves a bool setting as it was.
                if (value.is_boolean())
                    settings.*field = value.get<bool>();
            } else if (value.is_number_integer()) {
                // Only a JSON integer gets here: "7000" in quotes or 7000.5 leaves the setting
                // unchanged.
                settings.*field = value.get<qint64>();
            }
        },
        row.field);
}

// Returns null for a section that is absent or null, which callers treat as nothing to import, and
// throws for one of another kind. The pointer leads into the document, so it is valid only while
// the document lives unchanged.
const Json* section(const Json& document, const char* key)
{
    const auto found = document.find(key);
    if (found == document.end() || found->is_null())
        return nullptr;
    if (!found->is_object())
        throw TypeError(std::string("\"") + key + "\" is not an object");
    return &*found;
}

// Source name -> list of category names.
void checkHiddenCategories(const Json& map)
{
    if (!map.is_object())
        throw TypeError("\"hiddenCategories\" is not a map of sources");
    for (const auto& [source, names] : map.items()) {
        // An empty list passes, since all_of holds for no elements; one element that is not text
        // refuses the whole document.
        if (!names.is_array() || !std::all_of(names.begin(), names.end(), [](const Json& n) { return n.is_string(); }))
            throw TypeError("\"hiddenCategories\" of \"" + source + "\" is not a list of names");
    }
}

// Source name -> category id -> list of integer stream ids.
void checkHiddenChannels(const Json& map)
{
    if (!map.is_object())
        throw TypeError("\"hiddenChannels\" is not a map of sources");
    for (const auto& [source, categories] : map.items()) {
        if (!categories.is_object())
            throw TypeError("\"hiddenChannels\" of \"" + source + "\" is not a map of categories");
        for (const auto& [category, ids] : categories.items()) {
            if (!ids.is_array() ||
                !std::all_of(ids.begin(), ids.end(), [](const Json& id) { return id.is_number_integer(); }))
                throw TypeError("\"hiddenChannels\" of \"" + source + "\" holds a list that is not of stream ids");
        }
    }
}

// The records of "plex"."entries" (none or null: none); an element that is not a record is passed over.
std::vector<plex::PlexProviderEntry> readPlexServers(const Json& plex)
{
    std::vector<plex::PlexProviderEntry> servers;
    const auto entries = plex.find("entries");
    if (entries == plex.end() || entries->is_null())
        return servers;
    if (!entries->is_array())
        throw TypeError("the Plex \"entries\" are not a list");
    for (const Json& entry : *entries) {
        if (!entry.is_object())
            continue;
        try {
            servers.push_back(plex::PlexProviderEntry::fromJson(entry));
        } catch (const TypeError& error) {
            // Rethrown with context, so the client's error says that a Plex server was at fault
            // and not just which type was wrong.
            throw TypeError(std::string("a Plex server cannot be read: ") + error.what());
        }
    }
    return servers;
}

// Keying by id is what makes the comparison ignore order: lists A, B and B, A give equal maps.
// When an id occurs twice, the later record replaces the earlier one.
std::map<QString, Json> byServerId(const std::vector<plex::PlexProviderEntry>& servers)
{
    std::map<QString, Json> records;
    for (const plex::PlexProviderEntry& server : servers) {
        if (!server.serverId.isEmpty())
            records[server.serverId] = server.toJson();
    }
    return records;
}

}  // namespace

bool sameServers(const std::vector<plex::PlexProviderEntry>& a, const std::vector<plex::PlexProviderEntry>& b)
{
    return byServerId(a) == byServerId(b);
}

Json exportDocument(Globals& globals, const std::vector<plex::PlexProviderEntry>& plexServers)
{
    Json providers = Json::object();
    for (const auto& [name, provider] : globals.pds)
        providers[name.toStdString()] = provider.details.toJson();
    Json settings = Json::object();
    for (const ExportedSetting& exported : kExportedSettings)
        settings[exported.key] = settingValue(globals.settings, settingRow(exported.preference));
    // Starts as an explicit array so that no linked servers exports as an empty list, not as null.
    Json entries = Json::array();
    for (const plex::PlexProviderEntry& server : plexServers)
        entries.push_back(server.toJson());
    Json plex{{"entries", std::move(entries)}};
    const QString token = globals.prefs().getString(kPlexTokenKey);
    // The key is left out when there is no token; readImport() takes its absence as no token to
    // import.
    if (!token.isEmpty())
        plex["token"] = token.toStdString();
    return Json{
        {"version", "1.0"},
        {"exportDate", globals.clock().now().toLocalTime().toString(Qt::ISODateWithMs).toStdString()},
        {"providers", std::move(providers)},
        {"filters", Json{{"hiddenCategories", globals.hiddenCategories}, {"hiddenChannels", globals.hiddenChannels}}},
        {"appSettings", std::move(settings)},
        {"plex", std::move(plex)}};
}

ImportPlan readImport(const Json& document, const AppSettings& current)
{
    ImportPlan plan;
    // Starting from the current settings means that whatever the document lacks or has in the
    // wrong kind keeps its present value.
    plan.settings = current;
    if (const Json* providers = section(document, "providers")) {
        for (const auto& [name, record] : providers->items()) {
            if (!record.is_object())
                throw TypeError("the source \"" + name + "\" is not a record");
            ProviderDetails details = ProviderDetails::fromJson(record);
            // The key in "providers" decides the name, overriding one inside the record, and it is
            // this final name that gets checked.
            details.name = qs(name);
            if (!isAcceptableSourceName(details.name))
                throw FormatError("the source name \"" + name + "\" is not acceptable");
            plan.sources.push_back(std::move(details));
        }
    }
    if (const Json* filters = section(document, "filters")) {
        // A null section is passed over, but a null map inside "filters" reaches the check and
        // throws, because it is not an object.
        if (const auto found = filters->find("hiddenCategories"); found != filters->end()) {
            checkHiddenCategories(*found);
            plan.hiddenCategories = *found;
        }
        if (const auto found = filters->find("hiddenChannels"); found != filters->end()) {
            checkHiddenChannels(*found);
            plan.hiddenChannels = *found;
        }
    }
    // An empty "appSettings" counts as absent. With at least one key, hadSettings becomes true
    // even if no value in it can be applied.
    if (const Json* settings = section(document, "appSettings"); settings && !settings->empty()) {
        plan.hadSettings = true;
        for (const ExportedSetting& exported : kExportedSettings) {
            if (const auto found = settings->find(exported.key); found != settings->end())
                applySetting(plan.settings, settingRow(exported.preference), *found);
        }
        // Runs after the loop, once the document's password is in the plan. A changed password
        // that is neither empty nor usable falls back to the current one; the other imported
        // settings stay.
        if (plan.settings.webServerPassword != current.webServerPassword &&
            !plan.settings.webServerPassword.isEmpty() && !isUsablePassword(plan.settings.webServerPassword))
            plan.settings.webServerPassword = current.webServerPassword;
    }
    if (const Json* plex = section(document, "plex")) {
        // A token of the wrong kind or an empty one is ignored rather than refused, leaving
        // plexToken unset so the stored token is kept.
        if (const auto token = plex->find("token");
            token != plex->end() && token->is_string() && !token->get<std::string>().empty())
            plan.plexToken = qs(token->get<std::string>());
        // An empty list leaves plexServers unset, so a document without servers does not unlink
        // the present ones.
        if (std::vector<plex::PlexProviderEntry> servers = readPlexServers(*plex); !servers.empty())
            plan.plexServers = std::move(servers);
    }
    return plan;
}

}  // namespace korvid::web
