/*
 * Centres the web server panel on a dimmed backdrop and ties it to its navigator route. The panel
 * leaves through a callback that removes the route, while a pop from elsewhere is noticed through
 * the navigator's signal and passed on to the panel.
 */
#include "app/web_panel/web_server_dialog.h"

#include "app/web_panel/web_server_display_widget.h"
#include "glaze/ui/navigator.h"

#include <QPainter>

#include <algorithm>
#include <utility>

namespace korvid::web_panel {
namespace {

const QColor kBackground(0, 0, 0, 222);  // black at 87 %

}  // namespace

WebServerDialog::WebServerDialog(web::WebServer& server, const Logger& log, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WebServerDialog"));
    _display = new WebServerDisplayWidget(
        server, log, [this] { leaveRoute(); }, this);
    // Focus given to the dialog goes to the panel, which handles the input.
    setFocusProxy(_display);
}

void WebServerDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The panel fills a small window and stops growing at the maximum size.
    const QSize size(std::min(width(), kMaxWidth), std::min(height(), kMaxHeight));
    _display->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void WebServerDialog::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), kBackground);
}

// A back navigation that pops the route without the panel's own close still turns the instructions off.
void WebServerDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    // The flag is set only once a navigator is found, so a show without one leaves a later show to
    // connect, and repeated shows do not connect twice.
    if (!navigator || std::exchange(_watchingRoute, true))
        return;
    connect(navigator, &glaze::Navigator::routePopped, this, [this](glaze::Route* route, glaze::Route*) {
        // The signal reports other routes too, so the popped one is matched by its widget.
        if (route->widget() == this)
            _display->routeLeft();
    });
}

// Without a navigator or a route of its own there is nothing to remove, so the dialog just hides.
void WebServerDialog::leaveRoute()
{
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    glaze::Route* route = navigator ? navigator->routeOf(this) : nullptr;
    if (route)
        navigator->removeRoute(route);
    else
        hide();
}

}  // namespace korvid::web_panel
