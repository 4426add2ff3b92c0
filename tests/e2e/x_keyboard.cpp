#include "tests/e2e/x_keyboard.h"

#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace korvid::test {

XKeyboard::XKeyboard(xcb_connection_t* connection) : _connection(connection)
{
    // No connection (the X server did not start): a keyboard that is not available.
    if (!_connection)
        return;
    xcb_test_get_version_reply_t* version =
        xcb_test_get_version_reply(_connection, xcb_test_get_version(_connection, 2, 2), nullptr);
    _available = version != nullptr;
    std::free(version);
}

void XKeyboard::focus(xcb_window_t window)
{
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(_connection, xcb_get_geometry(_connection, window), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
    if (geometry) {
        xcb_test_fake_input(_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                            static_cast<std::int16_t>(geometry->x + geometry->width / 2),
                            static_cast<std::int16_t>(geometry->y + geometry->height / 2), 0);
        std::free(geometry);
    }
    xcb_set_input_focus(_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(_connection);
}

xcb_keycode_t XKeyboard::keycodeOf(std::uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(_connection);
    const xcb_keycode_t first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        _connection, xcb_get_keyboard_mapping(_connection, first, static_cast<std::uint8_t>(count)), nullptr);
    if (!mapping)
        return 0;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
    const int perCode = mapping->keysyms_per_keycode;
    xcb_keycode_t found = 0;
    for (int code = 0; code < count && !found; ++code) {
        for (int i = 0; i < perCode; ++i) {
            if (symbols[code * perCode + i] == keysym) {
                found = static_cast<xcb_keycode_t>(first + code);
                break;
            }
        }
    }
    std::free(mapping);
    return found;
}

void XKeyboard::send(std::uint8_t type, xcb_keycode_t code)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
    xcb_test_fake_input(_connection, type, code, XCB_CURRENT_TIME, root, 0, 0, 0);
}

void XKeyboard::waitOutRepeatLookAlike(std::uint32_t keysym) const
{
    // A press in the same millisecond as the release of the same key is the server's auto-repeat to the toolkit,
    // which the screens ignore: a second tap of one key waits out that millisecond and a little more.
    if (_lastRelease.keysym == keysym) {
        const auto repeatEnds = _lastRelease.at + kRepeatLookAlike;
        if (const auto now = std::chrono::steady_clock::now(); now < repeatEnds)
            std::this_thread::sleep_for(repeatEnds - now);
    }
}

void XKeyboard::press(std::uint32_t keysym)
{
    const xcb_keycode_t code = keycodeOf(keysym);
    if (!code)
        return;
    waitOutRepeatLookAlike(keysym);
    send(XCB_KEY_PRESS, code);
    xcb_flush(_connection);
}

void XKeyboard::release(std::uint32_t keysym)
{
    const xcb_keycode_t code = keycodeOf(keysym);
    if (!code)
        return;
    send(XCB_KEY_RELEASE, code);
    xcb_flush(_connection);
    _lastRelease = {keysym, std::chrono::steady_clock::now()};
}

void XKeyboard::tap(std::uint32_t keysym)
{
    tapWith(0, keysym);
}

void XKeyboard::tapWith(std::uint32_t modifierKeysym, std::uint32_t keysym)
{
    // The key codes first, since asking for them waits for the server: then the press and the release go in one
    // write. Sent one by one, a loaded machine could hold the key down between them long enough for the server's
    // auto-repeat to start, and a tap would act twice.
    const xcb_keycode_t modifier = modifierKeysym ? keycodeOf(modifierKeysym) : 0;
    const xcb_keycode_t code = keycodeOf(keysym);
    if (!code || (modifierKeysym && !modifier))
        return;
    waitOutRepeatLookAlike(keysym);
    if (modifier)
        send(XCB_KEY_PRESS, modifier);
    send(XCB_KEY_PRESS, code);
    send(XCB_KEY_RELEASE, code);
    if (modifier)
        send(XCB_KEY_RELEASE, modifier);
    xcb_flush(_connection);
    _lastRelease = {keysym, std::chrono::steady_clock::now()};
}

}  // namespace korvid::test
