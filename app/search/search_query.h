#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace glaze {
class Clock;
}

namespace korvid {
class Logger;
}

namespace korvid::search {

class SearchList;

inline constexpr int kSearchFocusDelayMs = 100;

// What the title bar's search needs of its window: the main screen's end drawer, while there is a main screen.
struct SearchServices {
    struct EndDrawer {
        std::function<bool()> isOpen;
        // What the open drawer shows.
        std::function<QWidget*()> widget;
        // Opens the drawer on view (the drawer owns it).
        std::function<void(QWidget* view)> show;
    };

    const Logger& logger;
    const glaze::Clock& clock;
    std::function<std::optional<EndDrawer>()> endDrawer;
    // A new search screen of this window.
    std::function<SearchList*()> newSearchList;
};

// The title bar's search text: opens the search screen in the main screen's end drawer (or updates the one shown),
// puts the text into its field and gives the field the focus 100 ms later. A drawer that shows something else
// keeps it and the text is dropped.
void handleSearchQueryChanged(const SearchServices& window, const QString& text);

}  // namespace korvid::search
