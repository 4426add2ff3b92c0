/*
 * Builds the shared frame of a settings page and handles its first focus and its closing. The
 * header's back arrow runs closePage, which finds the page's route through its navigator and does
 * nothing when there is no navigator.
 */
#include "app/settings/page_frame.h"

#include "app/widgets/small_app_bar_header.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvid::settings {

QVBoxLayout* setUpPage(QWidget* page, const QIcon& icon, const QString& title)
{
    const glaze::Theme& theme = glaze::Theme::of(page);
    theme.fillOpaque(page);
    QPalette palette = page->palette();
    palette.setColor(QPalette::WindowText, theme.colours().onSurface);
    page->setPalette(palette);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new widgets::SmallAppBarHeader(
        icon, [page] { closePage(page); }, title, {}, page));
    return column;
}

void focusAfterShow(QWidget* widget)
{
    // Passing `widget` as the context object makes Qt drop the queued call if the widget is
    // destroyed first.
    QMetaObject::invokeMethod(
        widget, [widget] { widget->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
}

void closePage(QWidget* page)
{
    if (glaze::Navigator* navigator = glaze::Navigator::of(page))
        navigator->removeRoute(navigator->routeOf(page));
}

}  // namespace korvid::settings
