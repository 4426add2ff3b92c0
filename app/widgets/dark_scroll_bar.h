#pragma once

class QScrollBar;

namespace korvid::widgets {

// Gives bar the look of the program's black pages: a black track and a grey handle instead of the desktop's light
// bar. GUI thread only.
void paintDarkScrollBar(QScrollBar* bar);

}  // namespace korvid::widgets
