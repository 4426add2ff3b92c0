#pragma once

#include "glaze/ui/theme.h"

namespace korvid::search {

// How the search screen's parts look, taken from the window's theme table: result and history rows (the cursor's
// row in the browser's blue-grey), the clear-history row (in the red of a focused choice), section titles, the
// filter buttons (on in blue, the cursor's one framed) and the panel behind them.
glaze::ElementLook searchRowLook(const glaze::Theme& theme, bool highlighted);
glaze::ElementLook clearHistoryRowLook(const glaze::Theme& theme, bool highlighted);
glaze::ElementLook sectionTitleLook(const glaze::Theme& theme);
glaze::ElementLook filterButtonLook(const glaze::Theme& theme, bool on, bool focused);
QColor searchPanelColour(const glaze::Theme& theme);

}  // namespace korvid::search
