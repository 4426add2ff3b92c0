#pragma once

#include <QColor>

class QAbstractItemView;
class QScrollBar;
class QWidget;

namespace korvid::widgets {

// The colours a box gives the controls inside it through its palette, named by what they colour; a colour left
// invalid leaves its palette roles as they are.
struct ControlColours {
    QColor ground = {};         // the box and its fields
    QColor text = {};           // its texts
    QColor buttonFace = {};     // a button's fill, a scroll bar's handle
    QColor buttonLabel = {};    // a button's label, a scroll bar's arrows
    QColor bevelLight = {};     // a button's lit edges
    QColor bevelDark = {};      // its shaded edges
    QColor highlight = {};      // the focus outline
    QColor disabledFace = {};   // a disabled button's fill
    QColor disabledLabel = {};  // a disabled button's label
};

// Sets colours on widget's palette, which the controls inside it take. GUI thread only.
void paintControls(QWidget* widget, const ControlColours& colours);

// Gives the buttons inside widget (and widget itself) the look of the program's dark screens: dark grey buttons with
// white labels in a grey frame, the focused one outlined in the theme's info blue, the disabled ones dimmed, instead
// of the desktop's light buttons. GUI thread only.
void paintDarkControls(QWidget* widget);

// Gives bar the look of the program's black pages: a black track and a grey handle instead of the desktop's light
// bar. GUI thread only.
void paintDarkScrollBar(QScrollBar* bar);

// Gives view (a table or list, its header and its scroll bars) the look of the program's black pages: white text on
// black cells under a dark grey header, instead of the desktop's white table. GUI thread only.
void paintDarkTable(QAbstractItemView* view);

}  // namespace korvid::widgets
