/*
 * Converts guide programmes and channels to and from their short-key JSON; ObjectReader checks for
 * a map and applies the field rules.
 */
#include "app/foundation/records/epg_records.h"

#include "app/foundation/records/detail/field_value.h"

namespace korvid {

EpgProg EpgProg::fromJson(const Json& json)
{
    const detail::ObjectReader r(json, "EpgProg");
    // Must follow the members' declaration order, or the three integers would swap silently.
    // Braces evaluate left to right, so "t" is tested first.
    return EpgProg{r.text("t"), r.text("d"), r.integer("s"), r.integer("e"), r.integer("o"), r.text("i")};
}

Json EpgProg::toJson() const
{
    Json j = Json::object();
    j["t"] = utf8(title);
    j["d"] = utf8(description);
    j["i"] = utf8(image);
    j["s"] = start;
    j["e"] = end;
    j["o"] = originalAirDate;
    return j;
}

EpgChan EpgChan::fromJson(const Json& json)
{
    const detail::ObjectReader r(json, "EpgChan");
    return EpgChan{r.text("n"), r.text("i")};
}

Json EpgChan::toJson() const
{
    Json j = Json::object();
    j["n"] = utf8(name);
    j["i"] = utf8(icon);
    return j;
}

}  // namespace korvid
