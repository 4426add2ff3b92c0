#pragma once

#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>

namespace korvid::test {

// X keysyms of the keys the end-to-end tests press.
namespace keys {
inline constexpr std::uint32_t kBackSpace = 0xff08;
inline constexpr std::uint32_t kControl = 0xffe3;
inline constexpr std::uint32_t kDown = 0xff54;
inline constexpr std::uint32_t kEscape = 0xff1b;
inline constexpr std::uint32_t kKeyN = 0x006e;
inline constexpr std::uint32_t kKeyQ = 0x0071;
inline constexpr std::uint32_t kKeyW = 0x0077;
inline constexpr std::uint32_t kLeft = 0xff51;
inline constexpr std::uint32_t kReturn = 0xff0d;
inline constexpr std::uint32_t kRight = 0xff53;
inline constexpr std::uint32_t kShift = 0xffe1;
inline constexpr std::uint32_t kUp = 0xff52;
}  // namespace keys

// Keys and pointer moves through the XTEST extension of an X server, as a person's keyboard would send them.
class XKeyboard {
public:
    // Not available without a connection.
    explicit XKeyboard(xcb_connection_t* connection);

    [[nodiscard]] bool isAvailable() const { return _available; }
    // Gives the window the input focus and puts the pointer over it.
    void focus(xcb_window_t window);
    // Presses and releases the key that produces keysym (X11 keysym values, e.g. 0xff51 for Left).
    void tap(std::uint32_t keysym);
    // Presses the key and keeps it down (the server's own auto-repeat runs) until release().
    void press(std::uint32_t keysym);
    void release(std::uint32_t keysym);
    // The same while the modifier key (e.g. 0xffe3, Control_L) is held down.
    void tapWith(std::uint32_t modifierKeysym, std::uint32_t keysym);

private:
    [[nodiscard]] xcb_keycode_t keycodeOf(std::uint32_t keysym);
    // Queues a key event; it goes to the server at the next flush.
    void send(std::uint8_t type, xcb_keycode_t code);
    void waitOutRepeatLookAlike(std::uint32_t keysym) const;

    static constexpr std::chrono::milliseconds kRepeatLookAlike{20};

    xcb_connection_t* _connection;
    bool _available = false;
    struct {
        std::uint32_t keysym = 0;
        std::chrono::steady_clock::time_point at;
    } _lastRelease;
};

}  // namespace korvid::test
