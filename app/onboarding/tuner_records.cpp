/*
 * Turns the replies of a tuner and its guide service into records. Each reader first passes the
 * body through readJson(), which demands strict UTF-8 and parsable JSON, then checks the outer
 * kind: an object for a device, a list for a lineup or guide. Fields are then read leniently
 * through textOf() and integerOf(), where a missing or wrongly typed value becomes an empty text
 * or 0. The readers themselves decide which empty values reject a reply or skip an entry.
 */
#include "app/onboarding/tuner_records.h"

#include "app/caches/http_headers.h"
#include "app/foundation/records/provider_data.h"
#include "app/sources/tuner_lineup.h"

namespace korvid::onboarding {

namespace {

QString textOf(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? qs(found->get<std::string>()) : QString();
}

// A fractional number or a number written as text also gives 0, so callers can't tell these from a
// real 0.
qint64 integerOf(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number_integer() ? found->get<qint64>() : 0;
}

std::optional<Json> readJson(const QByteArray& body)
{
    const std::optional<QString> text = decodeUtf8Strict(body);
    return text ? tryParseOutsideJson(utf8(*text)) : std::nullopt;
}

EpgProg readProgramme(const Json& entry)
{
    EpgProg programme;
    programme.title = textOf(entry, "Title");
    // The newline goes in even when one or both texts are missing, so the description is never an
    // empty string.
    programme.description = textOf(entry, "Synopsis") + u'\n' + textOf(entry, "EpisodeNumber");
    programme.start = integerOf(entry, "StartTime");
    programme.end = integerOf(entry, "EndTime");
    programme.originalAirDate = integerOf(entry, "OriginalAirdate");
    programme.image = textOf(entry, "ImageURL");
    return programme;
}

}  // namespace

// Writes *problem just before returning none and leaves it alone on success; problem must not be
// null.
std::optional<TunerDevice> readTunerDevice(const QByteArray& body, QString* problem)
{
    const std::optional<Json> json = readJson(body);
    if (!json || !json->is_object()) {
        *problem = QStringLiteral("its discover.json is not a JSON object");
        return std::nullopt;
    }
    // Legacy counts by its presence, whatever its value: "Legacy": 0 still sets the flag.
    // LineupURL may stay empty, as the check below does not ask for it.
    TunerDevice device{textOf(*json, "DeviceID"),  textOf(*json, "FriendlyName"), textOf(*json, "DeviceAuth"),
                       textOf(*json, "LineupURL"), json->contains("Legacy"),      *json};
    // The order here decides the reason given: with both DeviceID and DeviceAuth missing, the
    // problem names DeviceID.
    for (const auto& [value, key] :
         {std::pair{&device.deviceId, "DeviceID"}, std::pair{&device.friendlyName, "FriendlyName"},
          std::pair{&device.deviceAuth, "DeviceAuth"}}) {
        if (value->isEmpty()) {
            *problem = QStringLiteral("its discover.json has no %1").arg(QLatin1String(key));
            return std::nullopt;
        }
    }
    return device;
}

std::optional<std::vector<XChannel>> readTunerLineup(const QByteArray& body, const homerun::TunerReach& tuner)
{
    const std::optional<Json> json = readJson(body);
    if (!json || !json->is_array())
        return std::nullopt;
    return homerun::tunerLineupChannels(*json, tuner);
}

std::optional<std::vector<TunerGuideChannel>> readTunerGuide(const QByteArray& body, const QString& deviceId,
                                                             QString* problem)
{
    const std::optional<Json> json = readJson(body);
    // A body that parsed but is no list is reported by its JSON kind; one that failed to decode or
    // parse is just "not JSON".
    if (!json || !json->is_array()) {
        *problem = json ? QStringLiteral("the guide is a JSON %1, not a list").arg(jsonKindName(*json))
                        : QStringLiteral("the guide is not JSON");
        return std::nullopt;
    }
    std::vector<TunerGuideChannel> guide;
    for (const Json& entry : *json) {
        const QString number = entry.is_object() ? textOf(entry, "GuideNumber") : QString();
        // A GuideNumber sent as a JSON number also reads as empty, so that entry is skipped.
        if (number.isEmpty())
            continue;
        // Number "7.1", name "City" and affiliate "Metro" give "7.1 - City - Metro"; without an
        // affiliate the last part and its dash are left out.
        QString name = number + QStringLiteral(" - ") + textOf(entry, "GuideName");
        if (const QString affiliate = textOf(entry, "Affiliate"); !affiliate.isEmpty())
            name += QStringLiteral(" - ") + affiliate;
        TunerGuideChannel channel{
            homerun::tunerGuideKey(deviceId, number), EpgChan{name, textOf(entry, "ImageURL")}, {}};
        // A channel without a Guide list is still returned, with no programmes.
        if (const auto programmes = entry.find("Guide"); programmes != entry.end() && programmes->is_array()) {
            for (const Json& programme : *programmes) {
                if (programme.is_object())
                    channel.programmes.push_back(readProgramme(programme));
            }
        }
        guide.push_back(std::move(channel));
    }
    return guide;
}

}  // namespace korvid::onboarding
