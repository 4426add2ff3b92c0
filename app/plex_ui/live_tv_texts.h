#pragma once

#include "app/plex_client/live_tv_errors.h"
#include "app/plex_client/plex_live_tv.h"

#include <QDateTime>
#include <QString>

#include <exception>
#include <optional>
#include <vector>

namespace korvid::plex_ui {

// How the live-TV page orders, counts and words its channels and programmes. Pure functions, any thread.

// A channel number as a real number: "5-1" reads as 5.1; none for a missing number or one that is not a number.
[[nodiscard]] std::optional<double> parseChannelNumber(const std::optional<QString>& number);
// By number ("5-1" and "5-10" both read 5.1), numbered channels first, then by lower-cased title.
[[nodiscard]] int compareChannels(const plex::PlexChannel& a, const plex::PlexChannel& b);
void sortChannels(std::vector<plex::PlexChannel>& channels);

// "1.5h buffer", "2h buffer", "45m buffer", "30s buffer".
[[nodiscard]] QString formatTimeshift(qint64 seconds);
// A programme's length: "45m", "2h", "2.3h".
[[nodiscard]] QString formatDuration(qint64 ms);
// The local time on a 12-hour clock: "9:05 PM".
[[nodiscard]] QString formatTime(const QDateTime& instant);
// "<call sign> • <number>", the title standing for a missing call sign and "–" for a missing number (an empty
// number stays empty where `emptyNumberDash` is false, as the channel sheet shows it).
[[nodiscard]] QString channelHeadline(const plex::PlexChannel& channel, bool emptyNumberDash = true);

[[nodiscard]] QString formatLiveTvError(const plex::PlexLiveTvEndpointException& error);
// Why a channel's guide could not be had, in words for the screen (a sentence ending in a full stop): what the server
// answered or that it could not be reached, never the failure's raw text.
[[nodiscard]] QString guideFailureText(const std::exception_ptr& failure);
[[nodiscard]] QString formatLiveTvDisabled(const plex::PlexLiveTvDisabledException& error);

// Tile columns for the grid's width in logical points: 1 below 640, 2 below 900, else a tile per 320 points, 2 to 4.
[[nodiscard]] int liveTvColumns(int width);

// The key a channel's guide is asked and remembered under: "<DVR id>|<grid key, else key, else identifier>"; none
// when that guide key is empty.
[[nodiscard]] std::optional<QString> channelGuideCacheKey(const plex::PlexChannel& channel, const QString& dvrId);

// What a tile tells of the guide: the programme on air (none when nothing is on) and the one after it (after now
// when nothing is on).
struct NowNext {
    std::optional<plex::PlexProgram> now;
    std::optional<plex::PlexProgram> next;
};
[[nodiscard]] NowNext nowAndNext(const std::vector<plex::PlexProgram>& programsByStart, const QDateTime& now);

// The channel sheet's programmes: those ending after 15 minutes ago and starting before 6 hours ahead, in order.
[[nodiscard]] std::vector<plex::PlexProgram> upcomingPrograms(std::vector<plex::PlexProgram> programs,
                                                              const QDateTime& now);

}  // namespace korvid::plex_ui
