#include "host/updater_controller.h"

#include "host/native_shared/shared_utilities.h"

namespace korvid::host {

void UpdaterController::checkForUpdates()
{
    if (_feedUrl.isEmpty())
        SharedUtilities::logInfo(QStringLiteral("Updater: no update feed configured"));
}

}  // namespace korvid::host
