#pragma once

#include <QWidget>

namespace korvid::host {

class ContainerViewController;
class CustomTitleBarView;

// The layers of one window: the root view fills the window; the 30 px title bar sits on top; the content
// container fills the rest and holds the container controller (video host at the back, UI view in front).
struct WindowComposition {
    QWidget* root = nullptr;
    ContainerViewController* container = nullptr;
    CustomTitleBarView* titleBar = nullptr;
    QWidget* contentContainer = nullptr;
    bool operator==(const WindowComposition&) const = default;
};

// Builds the layers inside window around the engine's UI view. Used for the main window and every extra window.
// GUI thread only.
WindowComposition configureWindowContent(QWidget* window, QWidget* glazeView, bool embedGlaze);

}  // namespace korvid::host
