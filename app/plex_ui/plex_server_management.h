#pragma once

#include "app/plex_client/plex_provider_entry.h"
#include "app/plex_ui/plex_ui_services.h"

#include <QCoroTask>

class QWidget;

namespace korvid::plex_ui {

// Where the management of a linked server was opened: from the setup entry's server list, or from the drawer's row
// of the server (whose loading dialog the user may dismiss, and whose dialog names the Plex Home user).
enum class ManagementWay { SetupEntry, Drawer };

inline constexpr int kManagementFirstFetchLimitMs = 10'000;
inline constexpr int kManagementDiscoveryLimitMs = 30'000;

// Loads the server's collections live from the server (finding a working address on the way, a Plex Home user
// chosen first when the account has several) and shows the dialog that ticks which of them the browser lists,
// saves them into the server's registry entry, or removes the server. Completes when the dialog has closed or the
// load has failed (told in a toast). Nothing shows once context's window has gone or the user dismissed the
// loading dialog. GUI thread.
QCoro::Task<> showPlexServerManagementDialog(QWidget* context, PlexUiServices services, plex::PlexProviderEntry entry,
                                             ManagementWay way);

}  // namespace korvid::plex_ui
