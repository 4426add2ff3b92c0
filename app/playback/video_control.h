#pragma once

#include "app/catalogue/extended_channel_info.h"
#include "app/foundation/provider_details.h"
#include "app/foundation/records/x_channel.h"
#include "app/foundation/records/x_stream.h"
#include "app/foundation/stream_launch.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace korvid {
class Globals;
}

namespace korvid::playback {

struct PlaybackServices;

inline constexpr int kChannelHistoryLimit = 50;
inline constexpr int kStreamHistoryLimit = 50'000;

// Every launch of the window ends here: the address, live or not, and its source go to the channel client's
// setMedia. `channel` is the catalogue channel a live address plays, whose archive decides whether the host offers
// timeshift; none for every other media. An empty address is logged and ignored.
QCoro::Task<> launchVideoURLAndPopContext(PlaybackServices& window, QString url, bool live, ProviderDetails source,
                                          std::optional<ExtendedChannelInfo> channel = std::nullopt);

// A live channel with its source and category: the one value a launch from the browser, the search, the guide, the
// control sheet and the histories hands to playback. From here on the channel record travels with the launch; it
// is not looked up again. Playback alone names it as what plays now.
QCoro::Task<> launchVideo(PlaybackServices& window, ExtendedChannelInfo launch);
// A live address outside the catalogue (a free-streams channel): its source, which is not registered, and its group
// are what plays now; it has no stream id and no archive.
QCoro::Task<> launchLiveAddress(PlaybackServices& window, QString url, ProviderDetails source, QString groupName);
// The programme history's jump: the archive of the launch's channel from targetMs (Unix ms). Once the switch has
// happened the channel is what plays now, at `channelRow` of its category, and the next restore plays it; a channel
// without an archive or a switch that failed (false) renames nothing. Throws when the source is not registered.
QCoro::Task<bool> launchArchive(PlaybackServices& window, ExtendedChannelInfo launch, qint64 channelRow,
                                qint64 targetMs);
// A movie or episode with where it was launched from: the one value the detail pages, the web remote and the
// next-episode offer hand to playback, which alone names it as what plays now; its progress above 0 resumes there.
QCoro::Task<> launchVideoStream(PlaybackServices& window, StreamLaunch launch);
// The movie or episode as what plays now at `address`: the window's now-playing values, the series context (the
// launch's, else what the episode's name says) and the resume record (saved). The next-episode offer names its
// episode here before its own switch.
void nameStreamNowPlaying(PlaybackServices& window, const StreamLaunch& launch, const QString& address);
// An episode's series as what plays now, for an Xtream and a Plex episode alike: the window's series values and the
// resume record's (not saved). A season or episode number below 0 is not known; an empty name or year leaves the
// last series' as it was.
void nameSeriesNowPlaying(PlaybackServices& window, const EpisodeOfSeries& series);
// A channel known by its source and stream id (a history entry, the control sheet's channel): the catalogue gives
// its category and its record of now, which launch as launchVideo does. Stream ids repeat across sources, so the
// channel is looked for in that source only, and only while it is enabled. False (after a toast) when it is not there.
QCoro::Task<bool> launchVideoChan(PlaybackServices& window, QString providerName, XChannel channel);
// The detail screens' "VLC" button: the movie or episode of the page plays here, in this window (a link in the
// record is its address); without an item, a toast.
QCoro::Task<> launchExternalVlc(PlaybackServices& window, std::optional<StreamLaunch> item);
// Play/pause on the host. None without a channel client; else whether the player was playing before.
QCoro::Task<std::optional<bool>> togglePlayPause(PlaybackServices& window);
// Plays the current address again without a new launch (a retry names its try in retryNumber).
QCoro::Task<> relaunchLastVideoURL(PlaybackServices& window, int retryNumber = 0);

// The live address of a channel: its link, else the source's "/live/<user>/<password>/<id>.m3u8|.ts". Empty with
// `refusal` set when the link's kind may not be played.
QString liveAddress(const ProviderDetails& source, const XChannel& channel, QString* refusal = nullptr);

// The series context of an episode's name "Show S01E02 - Pilot".
struct EpisodeName {
    QString seriesName;
    std::optional<qint64> season;
    std::optional<qint64> episode;
};
EpisodeName parseEpisodeName(const QString& streamName);
// The series id of an episode whose catalogue gives none: the same decimal id for the same name on every run.
QString seriesIdFromName(const QString& name);

// A year at the end of a title ("(1995)", "[1995] ", "- 1995"), above 1900 and not after currentYear.
std::optional<int> extractYearFromTitle(const QString& title, int currentYear);

// The tuner-channel address's listen address "rtp://<interface address>:<port>", "" when no interface reaches the
// tuner.
QString setupHomeRunListenURL(PlaybackServices& window, const QString& tunerUrl);

// A Plex item plays: its stream type is a Plex one or the resume record is flagged as Plex (a Plex episode's stream
// type is "series"; every other launch clears the flag).
bool isCurrentPlexPlayback(const PlaybackServices& window);
// Brings the Plex tracker back to the last Plex playback after a restart or a relaunch: skipped while the tracker
// is active or another resume runs; failures are logged.
QCoro::Task<> ensurePlexTrackerForResume(PlaybackServices& window, QString ratingKey);

// The stored user agent (preference "UA"), else the default one.
QString getUserAgent(PlaybackServices& window);

}  // namespace korvid::playback
