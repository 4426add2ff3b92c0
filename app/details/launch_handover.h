#pragma once

#include <functional>

class QWidget;

namespace glaze {
class Clock;
}

namespace korvid::details {

// A detail page starting playback: every route over the main screen is popped (the page, the grid or page that
// opened it, whatever else lies between), so the main screen is on top however the page was reached; the launch
// runs as a separate turn of the event loop, after the key event and the pops are done.
void popToMainAndLaunch(QWidget* page, const glaze::Clock& clock, std::function<void()> launch);

}  // namespace korvid::details
