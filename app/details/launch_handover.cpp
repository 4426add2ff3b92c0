/*
 * Clears the navigator's routes, then defers the launch through a zero-delay timer.
 */
#include "app/details/launch_handover.h"

#include "glaze/clock.h"
#include "glaze/ui/navigator.h"

#include <QCoreApplication>

namespace korvid::details {

void popToMainAndLaunch(QWidget* page, const glaze::Clock& clock, std::function<void()> launch)
{
    glaze::Navigator* navigator = glaze::Navigator::of(page);
    if (navigator)
        navigator->popAll();
    // The context is the navigator, not the popped page; without one, the application.
    QObject* context = navigator ? static_cast<QObject*>(navigator) : QCoreApplication::instance();
    clock.singleShot(0, context, std::move(launch));
}

}  // namespace korvid::details
