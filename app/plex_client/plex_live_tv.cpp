/*
 * Reads a media server's JSON into DVR, channel and programme records. The same fact can arrive
 * under several member names or in a nested object, so a field is mostly filled from an ordered
 * list of candidates, strongest first, and falls back to a default or stays absent. Some members
 * are read only to check their kind, which lets a malformed entry fail as a whole. The order of
 * the candidates decides which value wins, so reordering them changes the ids that the rest of the
 * app compares.
 */
#include "app/plex_client/plex_live_tv.h"

#include "app/plex_client/live_tv_values.h"
#include "app/plex_client/plex_json.h"

namespace korvid::plex {

using namespace plex_json;
using namespace live_values;

namespace {

constexpr qint64 kDefaultProgramSeconds = 1800;

// Members a reader checks for their kind without keeping them.
void checkLiveTvTexts(const Json& json, std::initializer_list<const char*> names)
{
    // The result is dropped on purpose: the call is made for the error that a member of the wrong
    // kind raises.
    for (const char* name : names)
        (void)textOrAbsent(json, name);
}

// The first of the candidates that is present, else none.
std::optional<QString> orElse(std::initializer_list<std::optional<QString>> candidates)
{
    // The caller has evaluated the whole list by now, so a later candidate of the wrong kind can
    // still throw although an earlier one is present. A present but empty text counts as found.
    for (const std::optional<QString>& candidate : candidates) {
        if (candidate)
            return candidate;
    }
    return std::nullopt;
}

// The caller must have made sure that "duration" is there, since the pointer is used unchecked. A
// text such as "5400000" is parsed; one that is no whole number gives 0, which makes the programme
// end where it begins.
qint64 mediaDurationMs(const Json& media)
{
    const Json* duration = member(media, "duration");
    if (duration->is_number_integer())
        return duration->get<qint64>();
    bool ok = false;
    const qint64 parsed = text(duration).toLongLong(&ok);
    return ok ? parsed : 0;
}

}  // namespace

PlexDvr PlexDvr::fromJson(const Json& json)
{
    checkLiveTvTexts(json, {"device", "epgIdentifier"});
    // "type" is checked only when "source" is missing.
    checkLiveTvTexts(json, {member(json, "source") ? "source" : "type"});
    return PlexDvr{firstText(json, {"uuid", "machineIdentifier"}).value_or(QString()),
                   firstText(json, {"name", "device"}).value_or(QStringLiteral("Plex DVR")), firstText(json, {"key"}),
                   textOrAbsent(json, "epgIdentifier")};
}

PlexChannel PlexChannel::fromJson(const Json& json)
{
    const std::optional<QString> grid = firstText(json, {"channelGridKey", "channelGridIdentifier"});
    const std::optional<QString> lineupOrDevice = firstText(json, {"lineupIdentifier", "deviceIdentifier"});
    const QString ownId = orElse({firstText(json, {"id", "uuid"}), lineupOrDevice}).value_or(QString());

    PlexChannel channel;
    // The identifier and the id stand in for each other. With only "channelNumber" 5, ownId is
    // empty, the identifier becomes "5" and the id copies it; with only "id" 9, the identifier
    // takes "9" from ownId.
    channel.channelIdentifier = orElse({firstText(json, {"channelIdentifier", "channel", "channelNumber"}),
                                        lineupOrDevice, grid, firstText(json, {"uuid"})})
                                    .value_or(ownId);
    channel.id = ownId.isEmpty() ? channel.channelIdentifier : ownId;
    channel.number = orElse({firstText(json, {"number", "channel", "channelNumber"}), lineupOrDevice});
    // An untitled channel is named after its number, as in "Channel 5", so the number has to be
    // settled first. Without a number the title is empty.
    channel.title =
        orElse({firstText(json, {"title", "name", "callSign", "channelCallsign", "channelName"}),
                channel.number ? std::optional(QStringLiteral("Channel ") + *channel.number) : std::nullopt})
            .value_or(QString());
    channel.key = firstStrictText(json, {"key", "channelKey"});
    channel.channelGridKey = orElse({grid, firstText(json, {"gridKey"})});
    channel.callSign = firstStrictText(json, {"callSign", "callsign", "channelCallsign"});
    channel.summary = firstStrictText(json, {"summary", "channelSummary"});
    channel.thumb = firstStrictText(json, {"thumb", "icon", "art", "channelIcon"});
    channel.lineup = firstStrictText(json, {"lineup", "lineupIdentifier"});
    channel.source = firstStrictText(json, {"source", "device", "channelSource"});
    channel.timeshiftSeconds = parseSecondsDuration(firstMember(json, {"timeshift", "archiveLength"}));
    channel.hd = parseBool(member(json, "hd"));
    channel.drm = parseBool(member(json, "drm"));
    const Json* enabled = member(json, "enabled");
    channel.enabled = enabled ? parseBool(enabled) : !parseBool(member(json, "disabled"));
    return channel;
}

PlexProgram PlexProgram::fromJson(const Json& json)
{
    checkLiveTvTexts(json, {"key", "guid"});
    const Json channel = object(member(json, "Channel") ? *member(json, "Channel") : Json());
    const std::vector<Json> mediaList = childList(json, "Media");
    // Only the first media entry is consulted; the empty object lets the lookups below run when
    // there is none.
    const Json media = mediaList.empty() ? Json::object() : mediaList.front();

    PlexProgram program;
    program.id = firstText(json, {"id", "ratingKey", "guid"}).value_or(QString());
    program.title = firstText(json, {"title", "name"}).value_or(QString());
    program.channelIdentifier =
        orElse({firstText(json, {"channelIdentifier"}), firstText(channel, {"channelIdentifier"}),
                firstText(media, {"channelIdentifier"}), firstText(channel, {"id"}), firstText(media, {"gridKey"})})
            .value_or(QString());
    const Json* start = firstMember(json, {"start", "startTime"});
    // The media's time is used only when the programme names no start of its own: a start that is
    // present but unreadable gives the epoch.
    program.beginsAt =
        parseTimestamp(start ? start : member(media, "beginsAt")).value_or(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    const Json* end = firstMember(json, {"end", "endTime"});
    // Unlike the start, an unreadable end falls through to the next source. A start of 12:00 with
    // a media duration of 5,400,000 ms ends at 13:30; without a duration it ends at 12:30. The
    // start must be set before this, as both fallbacks count from it.
    if (const std::optional<QDateTime> endsAt = parseTimestamp(end ? end : member(media, "endsAt")))
        program.endsAt = *endsAt;
    else if (member(media, "duration"))
        program.endsAt = program.beginsAt.addMSecs(mediaDurationMs(media));
    else
        program.endsAt = program.beginsAt.addSecs(kDefaultProgramSeconds);
    program.summary = textOrAbsent(json, "summary");
    program.episodeTitle = firstStrictText(json, {"episodeTitle", "titleSort", "grandchildTitle"});
    program.ratingKey = firstText(json, {"ratingKey"});
    program.scheduled = parseBool(member(json, "hasRecording")) || parseBool(member(json, "scheduled"));
    return program;
}

}  // namespace korvid::plex
