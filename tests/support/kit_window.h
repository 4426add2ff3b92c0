#pragma once

#include "app/foundation/log/logger.h"
#include "glaze/clock.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/ui_kit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSize>
#include <QTest>
#include <QWidget>

namespace korvid::test {

// A window with its UI kit and an empty home page under the kit's navigator, for tests of what opens over it:
// dialogs, alerts, track lists. Closed routes go at the next turn of the event loop, as in the program; the
// destructor lets them go before the window.
class KitWindow {
public:
    KitWindow() : kit(glaze::UiKit::install(&view, clock)), home(new QWidget(&view)) { kit->navigator().setHome(home); }
    virtual ~KitWindow() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    KitWindow(const KitWindow&) = delete;
    KitWindow& operator=(const KitWindow&) = delete;

    // Sizes the window and its home page, then shows it as the active window.
    void showAt(QSize size)
    {
        view.resize(size);
        home->resize(size);
        view.show();
        QApplication::setActiveWindow(&view);
    }
    [[nodiscard]] static QWidget* focused() { return QApplication::focusWidget(); }
    // A tap of `k` on the widget with focus; the test fails when none has it.
    static void key(Qt::Key k)
    {
        ASSERT_NE(focused(), nullptr);
        QTest::keyClick(focused(), k);
    }
    // The page on top when it is a T, or null.
    template <typename T>
    [[nodiscard]] T* top() const
    {
        glaze::Route* route = kit->navigator().current();
        return route ? qobject_cast<T*>(route->widget()) : nullptr;
    }

    glaze::VirtualClock clock;
    Logger logger{clock};
    QWidget view;
    glaze::UiKit* kit = nullptr;
    QWidget* home = nullptr;
};

}  // namespace korvid::test
