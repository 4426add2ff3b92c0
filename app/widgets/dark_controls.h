#pragma once

class QScrollBar;
class QWidget;

namespace korvid::widgets {

// Gives the buttons inside widget (and widget itself) the look of the program's dark screens: dark grey buttons with
// white labels in a grey frame, the focused one outlined in the theme's info blue, the disabled ones dimmed, instead
// of the desktop's light buttons. GUI thread only.
void paintDarkControls(QWidget* widget);

// Gives bar the look of the program's black pages: a black track and a grey handle instead of the desktop's light
// bar. GUI thread only.
void paintDarkScrollBar(QScrollBar* bar);

}  // namespace korvid::widgets
