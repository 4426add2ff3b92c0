/*
 * Finds the live session of one tune in a reply that may list several players' sessions.
 * findTuneSession tries the videos first and then the subscriptions; each candidate must pass
 * belongsToTune before its key is considered, and the first live key ends the search.
 */
#include "app/plex_client/live_tv_sessions.h"

#include "app/plex_client/plex_json.h"

namespace korvid::plex {

using namespace plex_json;

namespace {

// False when a value the node names is present and not one of the tune's.
bool namesOnly(const Json* value, std::initializer_list<const QString*> ours)
{
    if (!value)
        return true;
    // An empty identifier of the tune is skipped, so it cannot match an empty value in the node.
    const QString named = text(value);
    for (const QString* candidate : ours) {
        if (!candidate->isEmpty() && named == *candidate)
            return true;
    }
    return false;
}

const Json* nested(const Json& node, const char* outer, const char* inner)
{
    const Json* parent = member(node, outer);
    return parent ? member(*parent, inner) : nullptr;
}

// Each identifier present must fit, so one foreign value is enough to reject: a node with this
// tune's sessionId but another player's machineIdentifier fails. The session fields may hold
// either the session id or the playback session id.
bool belongsToTune(const Json& node, const TuneIds& ids)
{
    const std::initializer_list<const QString*> sessions = {&ids.sessionId, &ids.playbackSessionId};
    for (const Json* session : {nested(node, "Session", "id"), member(node, "sessionId"),
                                member(node, "sessionIdentifier"), member(node, "playbackSessionId")}) {
        if (!namesOnly(session, sessions))
            return false;
    }
    for (const Json* client : {nested(node, "Player", "machineIdentifier"), member(node, "clientIdentifier")}) {
        if (!namesOnly(client, {&ids.clientIdentifier}))
            return false;
    }
    return namesOnly(member(node, "playbackId"), {&ids.playbackId});
}

std::optional<QString> liveKey(const Json& node)
{
    const Json* key = member(node, "key");
    if (!key || !key->is_string())
        return std::nullopt;
    const QString path = qs(key->get<std::string>());
    return path.contains(kLiveSessionPathPart) ? std::optional(path) : std::nullopt;
}

// The grab operation's metadata key of a subscription, when every level of it belongs to the tune.
std::optional<QString> subscriptionKey(const Json& subscription, const TuneIds& ids)
{
    const Json* grabs = member(subscription, "MediaGrabOperation");
    if (!grabs || !grabs->is_array() || grabs->empty())
        return std::nullopt;
    const Json grab = object(grabs->front());
    const Json metadata = object(member(grab, "Metadata") ? *member(grab, "Metadata") : Json());
    // The identifiers may stand at any of the three levels, so a foreign one at the subscription
    // rules out the key even when the metadata names nobody.
    for (const Json* level : {&subscription, &grab, &metadata}) {
        if (!belongsToTune(*level, ids))
            return std::nullopt;
    }
    return liveKey(metadata);
}

}  // namespace

SessionSearch findTuneSession(const Json& container, const TuneIds& ids)
{
    SessionSearch search;
    const std::vector<Json> videos = childList(container, "Video");
    const std::vector<Json> subscriptions = childList(container, "MediaSubscription");
    // Counts of all entries listed, foreign ones included, set before the search so that they hold
    // even when it ends early.
    search.videos = static_cast<int>(videos.size());
    search.subscriptions = static_cast<int>(subscriptions.size());
    for (const Json& video : videos) {
        // The assignment is part of the test: a video of this tune without a live key leaves the
        // path empty and the loop goes on.
        if (belongsToTune(video, ids) && (search.path = liveKey(video)))
            return search;
    }
    for (const Json& subscription : subscriptions) {
        if ((search.path = subscriptionKey(subscription, ids)))
            return search;
    }
    return search;
}

}  // namespace korvid::plex
