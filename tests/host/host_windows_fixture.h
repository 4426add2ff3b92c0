/*
 * Launches a delegate for each test, lets the test open windows and send keys, and finds the
 * recording app behind a window so its record can be checked. Nothing about windows is cached:
 * they are looked up afresh among Qt's top-level widgets, and apps through the delegate's
 * contexts. Launching does not show the main window at once, so SetUp waits for it before
 * activating it. Helpers that act on a window also process pending events before they return.
 */
#pragma once

#include "glaze/clock.h"
#include "host/app_delegate.h"
#include "host/host_window_context.h"
#include "tests/host/recording_app.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace korvid::test {

// The host's delegate with a recording app in every window, on the offscreen platform, in virtual time.
class HostWindowsFixture : public testing::Test {
protected:
    void SetUp() override
    {
        delegate = std::make_unique<host::AppDelegate>(recordingAppEntryPoints(), uniquePreferencesPath(), &clock);
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(waitUntil([&] { return delegate->window()->isVisible(); }));
        activate(delegate->window());
    }

    void TearDown() override { delegate.reset(); }

    static void activate(QWidget* window)
    {
        window->raise();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QCoreApplication::processEvents();
    }

    // Opens an extra window through the delegate and answers it (it is active afterwards).
    host::HostWindow* openWindow()
    {
        // The new window is recognised as the one missing from this earlier list; if none
        // appeared, the answer is null.
        const std::vector<host::HostWindow*> before = hostWindows();
        delegate->handleNewWindow();
        QCoreApplication::processEvents();
        for (host::HostWindow* window : hostWindows()) {
            if (std::find(before.begin(), before.end(), window) == before.end()) {
                activate(window);
                return window;
            }
        }
        return nullptr;
    }

    [[nodiscard]] static std::vector<host::HostWindow*> hostWindows()
    {
        std::vector<host::HostWindow*> windows;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<host::HostWindow*>(widget))
                windows.push_back(window);
        }
        return windows;
    }

    [[nodiscard]] RecordingApp* appOf(const QWidget* window) const
    {
        const host::HostWindowContext* context = delegate->contextOf(window);
        // Null if the window has no context or its context has no engine.
        return context && context->glazeEngine ? recordingApp(context->glazeEngine->context().engineIndex) : nullptr;
    }

    void key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::keyClick(window, key, modifiers);
        QCoreApplication::processEvents();
    }

    // Declared before the delegate, which holds a pointer to it, so it is destroyed later.
    glaze::VirtualClock clock;
    std::unique_ptr<host::AppDelegate> delegate;
};

}  // namespace korvid::test
