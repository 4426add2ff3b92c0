#pragma once

#include <QString>

#include <xcb/xcb.h>

#include <cstdint>

namespace korvid::test {

// Types text as a person would on a US keyboard, through the XTEST extension: characters on a key's second level
// go with Shift held. Characters no key produces are left out.
class Typist {
public:
    explicit Typist(xcb_connection_t* connection) : _connection(connection) {}

    void type(const QString& text);

private:
    struct Key {
        xcb_keycode_t code = 0;
        bool shifted = false;
    };

    Key find(std::uint32_t keysym);
    void send(std::uint8_t type, xcb_keycode_t code);
    void typeOne(std::uint32_t keysym);

    xcb_connection_t* _connection;
};

}  // namespace korvid::test
