/*
 * Turns stored sources into the records a client sees, and client records back into source
 * details. Creating and updating share the same field-by-field code, with one switch that decides
 * whether null or masked text in a hidden field keeps the stored value or is taken as sent.
 */
#include "app/web_server/provider_records.h"

#include "app/foundation/globals.h"

namespace korvid::web {
namespace {

constexpr int kMaxSourceNameLength = 200;
const QString kMasked = QStringLiteral("****");

// A text field as sent: none when it is to stay as stored.
std::optional<QString> sentText(const Json& changes, const char* key, bool keepNull)
{
    const auto found = changes.find(key);
    if (found == changes.end())
        return std::nullopt;
    if (found->is_null())
        return keepNull ? std::nullopt : std::optional(QString());
    if (!found->is_string())
        throw TypeError(std::string("\"") + key + "\" is not a text");
    const QString value = qs(found->get<std::string>());
    // The mask counts wherever it stands in the value: "ab****" keeps the stored text just as
    // "****" does. With keepNull false the same text is taken as sent.
    if (keepNull && value.contains(kMasked))
        return std::nullopt;
    return value;
}

// An absent key leaves the field alone, while null gives the value in nullMeans, so null resets a
// flag rather than keeping it.
std::optional<bool> sentFlag(const Json& changes, const char* key, bool nullMeans)
{
    const auto found = changes.find(key);
    if (found == changes.end())
        return std::nullopt;
    if (found->is_null())
        return nullMeans;
    if (!found->is_boolean())
        throw TypeError(std::string("\"") + key + "\" is not a boolean");
    return found->get<bool>();
}

}  // namespace

Json publicRecord(Globals& globals, const ProviderDetails& details)
{
    Json record = details.toJson();
    record.erase("p");
    record["hasPassword"] = !details.password.isEmpty();
    // Reading a text throws on any other kind of value, so toJson has to write all three keys as
    // texts, even when empty.
    for (const char* key : {"url", "3", "x"}) {
        const QString masked = globals.credentialMask().mask(maskCredentials(qs(record[key].get<std::string>())));
        record[key] = masked.toStdString();
    }
    return record;
}

bool isAcceptableSourceName(const QString& name)
{
    // The size counts UTF-16 units, so a character outside the Basic Multilingual Plane uses two
    // of the 200.
    if (name.isEmpty() || name.size() > kMaxSourceNameLength)
        return false;
    return std::none_of(name.begin(), name.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

namespace {

// keepHidden: a null or masked password or masked address keeps what is stored.
ProviderDetails applied(ProviderDetails updated, const Json& changes, bool keepHidden)
{
    const std::pair<const char*, QString*> addresses[] = {
        {"url", &updated.url}, {"3", &updated.m3uUrl}, {"x", &updated.epgUrl}};
    for (const auto& [key, field] : addresses) {
        if (const auto value = sentText(changes, key, keepHidden))
            *field = *value;
    }
    if (const auto password = sentText(changes, "p", keepHidden))
        updated.password = *password;
    // Null empties this field and the tuner id even in an update, as publicRecord does not mask
    // either of them.
    if (const auto user = sentText(changes, "u", false))
        updated.username = *user;
    if (const auto tuner = sentText(changes, "h", false))
        updated.hdhomerunId = *tuner;
    const std::tuple<const char*, bool*, bool> flags[] = {{"m", &updated.hls, false},
                                                          {"v", &updated.vodEnabled, true},
                                                          {"e", &updated.enabled, true},
                                                          {"epg", &updated.epgEnabled, true},
                                                          {"af", &updated.adultFilter, true}};
    for (const auto& [key, field, nullMeans] : flags) {
        if (const auto value = sentFlag(changes, key, nullMeans))
            *field = *value;
    }
    return updated;
}

}  // namespace

ProviderDetails newSourceDetails(const Json& record)
{
    // The name is read here and not in applied, which is why an update cannot rename a source.
    ProviderDetails details = applied({}, record, false);
    if (const auto name = sentText(record, "n", false))
        details.name = *name;
    return details;
}

void applySourceUpdate(ProviderDetails& details, const Json& changes)
{
    // The assignment runs only once applied has returned, so a throw on a late key leaves no
    // earlier key half applied.
    details = applied(details, changes, true);
}

}  // namespace korvid::web
