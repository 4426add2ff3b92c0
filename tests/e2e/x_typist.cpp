/*
 * Looks each UTF-16 unit of the text up as a keysym in the server's keyboard mapping, then sends
 * it as a fake key press and release, inside a Shift press and release when the symbol needs it.
 * The mapping is read anew for every lookup, so the code found is the current one.
 */
#include "tests/e2e/x_typist.h"

#include "tests/e2e/x_keyboard.h"
#include "tests/support/test_environment.h"

#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>

namespace korvid::test {

void Typist::type(const QString& text)
{
    // Latin-1 characters have keysyms equal to their codes: 'a' is 0x61 in both.
    for (QChar ch : text)
        typeOne(ch.unicode());
}

Typist::Key Typist::find(std::uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(_connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        _connection, xcb_get_keyboard_mapping(_connection, setup->min_keycode, static_cast<std::uint8_t>(count)),
        nullptr);
    Key key;
    if (!mapping)
        return key;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
    const int perCode = mapping->keysyms_per_keycode;
    for (int code = 0; code < count && !key.code; ++code) {
        // Levels 0 and 1 are plain and shifted; typeOne holds no other modifier.
        for (int level = 0; level < std::min(perCode, 2); ++level) {
            if (symbols[code * perCode + level] == keysym) {
                key = {static_cast<xcb_keycode_t>(setup->min_keycode + code), level == 1};
                break;
            }
        }
    }
    // symbols points into the reply, so it is freed after the search.
    std::free(mapping);
    return key;
}

void Typist::send(std::uint8_t type, xcb_keycode_t code)
{
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
    xcb_test_fake_input(_connection, type, code, XCB_CURRENT_TIME, root, 0, 0, 0);
}

void Typist::typeOne(std::uint32_t keysym)
{
    const Key key = find(keysym);
    if (!key.code)
        return;
    const Key shift = find(keys::kShift);
    if (key.shifted)
        send(XCB_KEY_PRESS, shift.code);
    send(XCB_KEY_PRESS, key.code);
    send(XCB_KEY_RELEASE, key.code);
    if (key.shifted)
        send(XCB_KEY_RELEASE, shift.code);
    xcb_flush(_connection);
    // The condition never holds, so this waits out the timeout between characters.
    waitUntil([] { return false; }, 15);
}

}  // namespace korvid::test
