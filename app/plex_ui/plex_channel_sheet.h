#pragma once

#include "app/plex_client/plex_live_tv.h"
#include "app/plex_client/plex_server.h"
#include "app/plex_ui/plex_ui_services.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class QWidget;

namespace korvid::plex_ui {

// What a channel's sheet shows and uses: the panel's service, server, selected DVR (kept as it was when the sheet
// opened) and token for pictures.
struct ChannelSheetArguments {
    plex::PlexChannel channel;
    std::shared_ptr<plex::PlexService> service;
    plex::PlexServer server;
    std::optional<QString> dvrId;
    std::optional<QString> token;
    PlexUiServices services;
};

// Shows the channel's sheet, a panel that rises from the window's bottom edge: its picture and details, "Play
// Live" (focused), and the programmes from 15 minutes ago to 6 hours ahead, each with "Record" and "Record
// Series". Completes with true when "Play Live" closed it, false for any other close (Escape, Backspace, a click
// outside). GUI thread.
QCoro::Task<bool> showChannelSheet(QWidget* context, ChannelSheetArguments arguments);

}  // namespace korvid::plex_ui
