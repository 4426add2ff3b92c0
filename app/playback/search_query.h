#pragma once

#include <QString>

namespace korvid::shell {
class App;
}

namespace korvid::playback {

inline constexpr int kSearchFocusDelayMs = 100;

// The title bar's search text: opens the search screen in the main screen's end drawer (or updates the one shown),
// puts the text into its field and gives the field the focus 100 ms later. A drawer that shows something else
// keeps it and the text is dropped.
void handleSearchQueryChanged(shell::App& app, const QString& text);

}  // namespace korvid::playback
