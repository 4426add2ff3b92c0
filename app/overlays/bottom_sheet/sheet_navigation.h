#pragma once

#include <functional>

namespace korvid::overlays {

class MyBottomSheet;
struct SheetServices;

// Closes the sheet (onClose), then 100 ms later, after the next frame, takes keyboard focus away and runs action
// (a drawer opens): nothing when the host has gone by then. GUI thread only.
void closeThenLater(MyBottomSheet& host, const std::function<void()>& onClose, std::function<void()> action);
// Closes the sheet, then shows a new search list in the end drawer.
void openSearchDrawer(const SheetServices& services, const std::function<void()>& onClose);

}  // namespace korvid::overlays
