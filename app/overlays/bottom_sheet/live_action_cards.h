#pragma once

#include <QString>

#include <vector>

namespace korvid::overlays {

// What a card of the live sheet's action row does.
enum class LiveAction {
    Search,
    Rewind30s,
    Rewind2m,
    Forward30s,
    JumpBack25,
    JumpBack75,
    GoLive,
    Position,  // inert: shows how far behind live playback is
    StartOfShow,
    PreviousShow,
    Favorite,
    Audio,
    CC,
    MultiView,
    ClearHistory,
    Settings,
};

// What decides the action row: the sheet's channel, its archive, timeshift and the favourites and tracks.
struct LiveActionInputs {
    bool hasChannel = false;
    bool archive = false;    // the channel keeps an archive
    bool timeshift = false;  // playback control is in timeshift mode
    qint64 secondsBehindLive = 0;
    QString positionText = QStringLiteral("LIVE");
    bool favorite = false;
    int audioTracks = 0;
    int subtitleTracks = 0;
};

struct LiveActionCard {
    LiveAction action;
    QString label;
    int badge = 0;  // shown from 1 on

    bool operator==(const LiveActionCard&) const = default;
};

// The action row in its order, each card only where its condition holds.
std::vector<LiveActionCard> liveActionCards(const LiveActionInputs& inputs);

}  // namespace korvid::overlays
