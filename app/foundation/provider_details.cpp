/*
 * Turns source records into the JSON text kept in the preferences and back, and combines or edits
 * registries of them. The stored form nests JSON twice: each record is dumped to text, and that
 * text becomes a string inside the registry's outer object, so decoding parses once for the
 * registry and once more per source. A malformed text or a value of the wrong kind throws out of
 * the whole decode, so a caller gets a full registry or none. Merging depends on the record's
 * equality, which leaves out the guide address.
 */
#include "app/foundation/provider_details.h"

#include "app/foundation/records/detail/field_value.h"

namespace korvid {

using detail::FieldValue;

namespace {

// Nothing is converted: a stored 1 or "true" throws instead of counting as true. The fallback
// stands in for a missing value only, never for a wrong one.
bool flag(const detail::ObjectReader& r, const char* key, bool fallback)
{
    const FieldValue v = r.field(key);
    if (v.isMissing())
        return fallback;
    if (v.kind != FieldValue::Kind::Bool)
        detail::throwWrongKind(key, "bool", v);
    return v.boolean;
}

// The JSON library's message quotes the text around the fault, and a stored registry holds passwords: only the
// position is kept.
Json parseJsonText(const QString& text, const char* what)
{
    try {
        return Json::parse(utf8(text));
    } catch (const Json::parse_error& e) {
        throw FormatError(std::string(what) + ": not valid JSON (at byte " + std::to_string(e.byte) + ")");
    }
}

}  // namespace

// The fallbacks given here repeat the member initialisers in the header, so an empty object reads
// as a default-constructed record; change both together.
ProviderDetails ProviderDetails::fromJson(const Json& json)
{
    const detail::ObjectReader r(json, "ProviderDetails");
    ProviderDetails d;
    d.name = r.text("n");
    d.url = r.text("url");
    d.username = r.text("u");
    d.password = r.text("p");
    d.m3uUrl = r.text("3");
    d.epgUrl = r.text("x");
    d.hls = flag(r, "m", false);
    d.vodEnabled = flag(r, "v", true);
    d.enabled = flag(r, "e", true);
    d.hdhomerunId = r.text("h");
    d.epgEnabled = flag(r, "epg", true);
    // "af" was stored as text by older writers: only a text "true" (any case) turns it on; null turns it off.
    const FieldValue af = r.field("af");
    if (af.kind == FieldValue::Kind::Absent) {
        d.adultFilter = true;
    } else if (af.kind == FieldValue::Kind::Bool) {
        d.adultFilter = af.boolean;
    } else {
        // Lower-casing makes "TRUE" and "True" turn the filter on, while "yes" or an empty text
        // turns it off.
        d.adultFilter = detail::textForm(af).toLower() == u"true";
    }
    return d;
}

Json ProviderDetails::toJson() const
{
    Json j = Json::object();
    j["n"] = utf8(name);
    j["url"] = utf8(url);
    j["u"] = utf8(username);
    j["p"] = utf8(password);
    j["3"] = utf8(m3uUrl);
    j["x"] = utf8(epgUrl);
    j["m"] = hls;
    j["v"] = vodEnabled;
    j["e"] = enabled;
    j["h"] = utf8(hdhomerunId);
    j["epg"] = epgEnabled;
    j["af"] = adultFilter;
    return j;
}

bool ProviderDetails::operator==(const ProviderDetails& o) const
{
    return name == o.name && url == o.url && username == o.username && password == o.password && m3uUrl == o.m3uUrl &&
           hls == o.hls && vodEnabled == o.vodEnabled && hdhomerunId == o.hdhomerunId && enabled == o.enabled &&
           epgEnabled == o.epgEnabled && adultFilter == o.adultFilter;
}

// Hashes the same fields that operator== compares. A field added to one must be added to the
// other, or equal records could hash differently and be missed in a hash container.
size_t qHash(const ProviderDetails& d, size_t seed)
{
    return qHashMulti(seed, d.name, d.url, d.username, d.password, d.m3uUrl, d.hls, d.vodEnabled, d.hdhomerunId,
                      d.enabled, d.epgEnabled, d.adultFilter);
}

Json Provider::toJson() const
{
    Json j = Json::object();
    // dump() makes the record a string value, not a nested object; fromJson expects exactly this
    // and refuses an object in its place.
    j["providerDetail"] = details.toJson().dump();
    return j;
}

Provider Provider::fromJson(const Json& json)
{
    const detail::ObjectReader r(json, "Provider");
    const FieldValue text = r.field("providerDetail");
    if (text.kind != FieldValue::Kind::Text)
        detail::throwWrongKind("providerDetail", "String", text);
    const Json inner = parseJsonText(text.text, "providerDetail");
    if (!inner.is_object())
        detail::throwWrongKind("providerDetail", "Map", FieldValue::of(inner));
    return Provider{ProviderDetails::fromJson(inner)};
}

QString encodeProviderRegistry(const ProviderRegistry& registry)
{
    Json j = Json::object();
    for (const auto& [name, provider] : registry)
        j[utf8(name)] = provider.toJson();
    return qs(j.dump());
}

ProviderRegistry decodeProviderRegistry(const QString& stored)
{
    ProviderRegistry registry;
    if (stored.trimmed().isEmpty())
        return registry;
    const Json j = parseJsonText(stored, "providerDetails");
    if (!j.is_object())
        detail::throwWrongKind("providerDetails", "Map", FieldValue::of(j));
    // The outer member name becomes the registry key; it is not compared with the "n" inside the
    // record.
    for (auto it = j.begin(); it != j.end(); ++it)
        registry.insertOrAssign(qs(it.key()), Provider::fromJson(it.value()));
    return registry;
}

QString providerRegistryForLog(const ProviderRegistry& registry)
{
    static const std::string kMasked = "****";
    Json j = Json::object();
    for (const auto& [name, provider] : registry) {
        Json details = provider.details.toJson();
        details.erase("p");
        for (const char* key : {"3", "x"}) {
            // toJson writes both addresses as strings, which get_ref needs, since it throws on
            // another type. An empty address stays empty, so the log still shows whether one was
            // set.
            if (!details[key].get_ref<const std::string&>().empty())
                details[key] = kMasked;
        }
        Json entry = Json::object();
        entry["providerDetail"] = details.dump();
        j[utf8(name)] = std::move(entry);
    }
    return qs(j.dump());
}

// A three-way merge that starts from the stored registry. With base {A, B}, mine {A changed, C}
// and stored {A, B, D}, B is removed, A is replaced and C is appended, giving {A changed, D, C}.
ProviderRegistry mergeRegistryChanges(const ProviderRegistry& base, const ProviderRegistry& mine,
                                      const ProviderRegistry& stored)
{
    ProviderRegistry result = stored;
    for (const auto& [name, provider] : base) {
        if (!mine.contains(name))
            result.remove(name);
    }
    for (const auto& [name, provider] : mine) {
        const Provider* before = base.find(name);
        // A source unchanged since base is not written back, so another window's edit or removal
        // of it stands. A record that differs from base only in its guide address counts as
        // unchanged here.
        if (!before || !(before->details == provider.details)) {
            result.insertOrAssign(name, provider);
        }
    }
    return result;
}

void putProvider(ProviderRegistry& registry, const ProviderDetails& details, const QString& previousName)
{
    // An empty previousName means there is no old entry to drop. With an unchanged name the
    // removal is skipped too, because removing and inserting again would move the source to the
    // end.
    if (!previousName.isEmpty() && previousName != details.name)
        registry.remove(previousName);
    registry.insertOrAssign(details.name, Provider{details});
}

}  // namespace korvid
