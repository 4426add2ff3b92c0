#pragma once

#include "tests/e2e/korvid_session.h"
#include "tests/e2e/x_display.h"
#include "tests/e2e/x_keyboard.h"

#include <gtest/gtest.h>

namespace korvid::test {

// A test that drives the real korvid by keys on a private X server of `Width`×`Height`: the server, its XTEST
// keyboard and the session. The test stops before its body when the server or XTEST is missing. The session is
// the last member, so a korvid still running when a check failed ends before the server does.
template <int Width, int Height>
class KeyDrivenTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.isRunning()) << "Xvfb could not be started";
        ASSERT_TRUE(keyboard.isAvailable()) << "the X server has no XTEST";
    }

    XDisplay display{Width, Height};
    XKeyboard keyboard{display.connection()};
    KorvidSession korvid{display, keyboard};
};

}  // namespace korvid::test
