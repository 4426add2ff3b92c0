#pragma once

#include <xcb/xcb.h>

#include <cstdint>

namespace korvid::test {

// Keys and pointer moves through the XTEST extension of an X server, as a person's keyboard would send them.
class XKeyboard {
public:
    explicit XKeyboard(xcb_connection_t* connection);

    [[nodiscard]] bool isAvailable() const { return _available; }
    // Gives the window the input focus and puts the pointer over it.
    void focus(xcb_window_t window);
    // Presses and releases the key that produces keysym (X11 keysym values, e.g. 0xff51 for Left).
    void tap(std::uint32_t keysym);
    // The same while the modifier key (e.g. 0xffe3, Control_L) is held down.
    void tapWith(std::uint32_t modifierKeysym, std::uint32_t keysym);

private:
    [[nodiscard]] xcb_keycode_t keycodeOf(std::uint32_t keysym);

    xcb_connection_t* _connection;
    bool _available = false;
};

}  // namespace korvid::test
