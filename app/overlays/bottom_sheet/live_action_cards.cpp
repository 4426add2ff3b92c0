/*
 * Builds the live sheet's action row as a plain list, where the order of the add() calls is the
 * order on screen. With a channel but no archive the row is Search, Favorite, Audio, CC,
 * Multi-View, Clear History and Settings.
 */
#include "app/overlays/bottom_sheet/live_action_cards.h"

namespace korvid::overlays {

std::vector<LiveActionCard> liveActionCards(const LiveActionInputs& in)
{
    std::vector<LiveActionCard> cards;
    const auto add = [&cards](LiveAction action, QString label, int badge = 0) {
        cards.push_back({action, std::move(label), badge});
    };
    // Without a channel the archive flag is ignored, and so is timeshift, which counts only
    // together with archive.
    const bool archive = in.hasChannel && in.archive;
    add(LiveAction::Search, QStringLiteral("Search"));
    if (archive) {
        add(LiveAction::Rewind30s, QStringLiteral("Rewind 30s"));
        add(LiveAction::Rewind2m, QStringLiteral("Rewind 2m"));
    }
    if (archive && in.timeshift) {
        add(LiveAction::Forward30s, QStringLiteral("Forward 30s"));
        add(LiveAction::JumpBack25, QStringLiteral("Jump -25%"));
        add(LiveAction::JumpBack75, QStringLiteral("Jump -75%"));
        // Exactly 30 seconds behind gives no card; 31 does.
        if (in.secondsBehindLive > 30)
            add(LiveAction::GoLive, QStringLiteral("Go Live"));
        // Tests the text, not the seconds, so Position can show without Go Live.
        if (in.positionText != u"LIVE")
            add(LiveAction::Position, in.positionText);
    }
    if (archive && !in.timeshift) {
        add(LiveAction::StartOfShow, QStringLiteral("Start of Show"));
        add(LiveAction::PreviousShow, QStringLiteral("Previous Show"));
    }
    if (in.hasChannel)
        add(LiveAction::Favorite, in.favorite ? QStringLiteral("Unfavorite") : QStringLiteral("Favorite"));
    // The track count is the badge; the card stays even at 0.
    add(LiveAction::Audio, QStringLiteral("Audio"), in.audioTracks);
    add(LiveAction::CC, QStringLiteral("CC"), in.subtitleTracks);
    add(LiveAction::MultiView, QStringLiteral("Multi-View"));
    add(LiveAction::ClearHistory, QStringLiteral("Clear History"));
    add(LiveAction::Settings, QStringLiteral("Settings"));
    return cards;
}

}  // namespace korvid::overlays
