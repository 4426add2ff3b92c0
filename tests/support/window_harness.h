#pragma once

#include "glaze/clock.h"
#include "glaze/ui/ui_kit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace korvid::test {

// One window as a screen test sees it: a UI view on the offscreen platform, the window's virtual clock, its UI
// kit (made on first use), and keys delivered the way the window would deliver them: to the focused widget,
// from where unhandled keys travel up to the view. Time moves only through advance().
class WindowHarness {
public:
    static constexpr std::int64_t kDefaultStartMs = 1'700'000'000'000;

    explicit WindowHarness(std::int64_t startWallMs = kDefaultStartMs, QSize size = QSize(1280, 720))
        : clock(startWallMs)
    {
        view.resize(size);
    }
    virtual ~WindowHarness() = default;
    WindowHarness(const WindowHarness&) = delete;
    WindowHarness& operator=(const WindowHarness&) = delete;

    glaze::VirtualClock clock;
    QWidget view;

    [[nodiscard]] glaze::UiKit& kit() { return *glaze::UiKit::install(&view, clock); }

    // Shows the view and makes it the active window, so focus changes land as they would for a user.
    void show()
    {
        view.show();
        view.activateWindow();
        QApplication::setActiveWindow(&view);
        QCoreApplication::processEvents();
    }

    void advance(std::int64_t ms) { clock.advance(ms); }

    // Lets queued work run, then moves virtual time in 10 ms steps until done() or maxMs have passed.
    bool runUntil(const std::function<bool()>& done, int maxMs = 20'000)
    {
        for (int elapsed = 0; elapsed <= maxMs; elapsed += 10) {
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            if (done())
                return true;
            advance(10);
        }
        return done();
    }

    // The widget with keyboard focus in this window, or null.
    [[nodiscard]] QWidget* focused() const
    {
        QWidget* widget = view.focusWidget();
        return widget && (widget == &view || view.isAncestorOf(widget)) ? widget : nullptr;
    }

    // A key press and release, as a user's short tap.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        keyDown(key, modifiers);
        keyUp(key, modifiers);
    }
    void keyDown(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyPress(target(), key, modifiers);
    }
    void keyUp(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyRelease(target(), key, modifiers);
    }
    // Holds key for ms of virtual time. In between, the desktop's own auto-repeat presses arrive every
    // autoRepeatMs (0: none), as X11 sends them.
    void hold(Qt::Key key, int ms, int autoRepeatMs = 33)
    {
        keyDown(key);
        int elapsed = 0;
        while (autoRepeatMs > 0 && elapsed + autoRepeatMs <= ms) {
            advance(autoRepeatMs);
            elapsed += autoRepeatMs;
            QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
            QApplication::sendEvent(target(), &repeat);
        }
        advance(ms - elapsed);
        keyUp(key);
    }

private:
    QWidget* target()
    {
        QWidget* widget = focused();
        return widget ? widget : &view;
    }
};

}  // namespace korvid::test
