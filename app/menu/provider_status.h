#pragma once

#include "app/catalogue/catalogue_updates.h"

#include <QString>

#include <optional>

namespace korvid {
class Globals;
}  // namespace korvid

namespace korvid::menu {

// The status line under a source's row of the main menu: its channel, category and guide counts once channels
// are there (or the part still loading), else the loading stage ("Preparing… (waiting to load)" with no event).
// progress: the source's last loading event, else the last one for all sources.
QString buildProviderStatus(const Globals& globals, const QString& providerName,
                            const std::optional<LoadProgress>& progress);

}  // namespace korvid::menu
