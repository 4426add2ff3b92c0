#pragma once

#include "app/plex_client/playback_client.h"
#include "app/plex_client/plex_library.h"
#include "app/search/search_row.h"

#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace korvid {
class Logger;
}

namespace korvid::plex {
class PlexService;
}

namespace korvid::search {

inline constexpr auto kPlexServiceUnavailable = u"Plex service unavailable.";
inline constexpr auto kPlexPlaybackFailed = u"Failed to start Plex playback.";

// Plays a Plex item through the window's Plex playback: the item, its plan, the source name, where to start (ms;
// 0 from the start), the category name and the service. Completes when playback has taken it; throws when not.
using PlexPlayer = std::function<QCoro::Task<>(plex::PlexItem item, plex::PlexPlayPlan plan, QString providerName,
                                               std::optional<qint64> startMs, std::optional<QString> categoryName,
                                               std::shared_ptr<plex::PlexService> service)>;

// A Plex row chosen: its item's details (the row's own data when they cannot be fetched) in their brief form over
// the window of `context` (plex_ui::askHowToPlay: "Close", "Resume" for a resume position of 11 s or more, "Play"); a
// play choice plans the playback and hands it to `play`. Failures show as snack bars while `context` lives ("Plex
// service unavailable.", "Failed to start Plex playback."); `log` outlives the dialog.
QCoro::Task<> handlePlexSelection(QPointer<QWidget> context, XChannelSearch row, PlexPlayer play, const Logger* log);

}  // namespace korvid::search
