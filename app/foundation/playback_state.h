#pragma once

#include "app/foundation/list_type.h"
#include "app/foundation/ordered_map.h"
#include "app/foundation/records/json.h"

#include <QString>

namespace korvid {

class Globals;

// The address without its "X-Plex-Token" query pair; an address without one stays as it is.
QString withoutPlexToken(const QString& address);

// What a window plays or played last, so that a restart, the browser and the overlays can pick it up again.
// Stored twice on a full save: as one JSON text under "playback_state" and as 20 single-value keys; reading
// prefers the JSON text. Every operation runs on the window's GUI thread and writes through the window's copy of
// the preferences at once, so one operation's writes never interleave with another's. Stream addresses carry
// credentials: log lines name positions, flags and names only.
class PlaybackState {
public:
    QString url{};
    qint64 positionMs = 0;
    bool isLiveStream = true;
    QString providerName{};
    QString categoryIndex{};
    QString categoryName{};
    qint64 streamId = -1;
    QString seriesId{};  // sanitised: never "0"
    QString vodStreamId{};
    qint64 lastUpdateTime = 0;  // ms since the epoch
    QString streamName{};
    QString streamIcon{};
    QString upstreamUrl{};
    bool requireLocalProxy = false;
    bool requireAuthHeaders = false;
    OrderedMap<QString, QString> playbackHeaderOverrides{};
    QString seriesName{};
    QString seriesYear{};
    std::optional<ListType> listType{};  // none: stored as ""
    qint64 seriesSeasonNum = -1;
    qint64 seriesEpisodeNum = -1;
    qint64 topListIndex = 0;
    qint64 categoryListIndex = 0;
    qint64 channelListIndex = 0;
    bool wasPlaying = false;
    // A Plex library item: restored without a registered source, its token added back at launch. Its addresses and
    // headers are stored without their "X-Plex-Token". Stored under "isPlex" only when set.
    bool isPlex = false;

    static const QString kJsonKey;  // "playback_state"
    // The single-value keys in the order a full save writes them.
    static const QStringList& singleValueKeys();

    bool isVod() const;
    // streamName, else the current stream's name, else the address's last segment before its first ".", else
    // "VOD Content" / "Live Stream".
    QString displayName(const Globals& globals) const;

    // The 25 keys in their stored order (and "isPlex" last for a Plex item).
    Json toJson() const;

    // Stamps lastUpdateTime, writes the JSON text, then the 20 single-value keys.
    void saveToPrefs(Globals& globals);
    // The JSON text when it reads cleanly, else the single-value keys; then syncToGlobals.
    void loadFromPrefs(Globals& globals);
    // The 20 single-value keys; a key holding another type than its own gives its default (logged).
    void loadFromIndividualPrefs(Globals& globals);
    void syncToGlobals(Globals& globals) const;
    void captureFromGlobals(Globals& globals);
    // Back to the defaults, then removes the JSON text and the 20 keys.
    void clear(Globals& globals);

    // Only a position above 0 that differs from positionMs is written ("current_progress" and the JSON text).
    void updatePosition(Globals& globals, qint64 positionMs);
    void savePlayingState(Globals& globals, bool playing);
    // A negative index leaves that index unchanged; all three keys are written, only the changed ones patched.
    void updateNavigationIndices(Globals& globals, qint64 top, qint64 category, qint64 channel);

    bool operator==(const PlaybackState&) const = default;

private:
    // Reads the JSON text into this record; throws TypeError / FormatError on a bad text or a mistyped value.
    void readJson(const Json& json);
    // Applies `patch` to the stored JSON text (when there is one); failures are logged as `failureLog` + error.
    void patchStoredJson(Globals& globals, const Json& patch, const QString& failureLog) const;
    QString summary() const;
    // The address as stored: a Plex item's without its token.
    QString storedUrl() const;
};

}  // namespace korvid
