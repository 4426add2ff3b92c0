/*
 * Shared setup for the black detail pages, plus the test for OK keys. setUpDetailPage() already
 * calls paintBlack() on the page, so only further widgets need a call of their own.
 */
#include "app/details/page_parts.h"

#include "glaze/ui/navigator.h"
#include "glaze/ui/route_aware.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvid::details {

glaze::RouteAware* setUpDetailPage(QWidget* page, const QString& name, QVBoxLayout** column)
{
    page->setObjectName(name);
    page->setFocusPolicy(Qt::StrongFocus);
    paintBlack(page);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    *column = layout;
    return new glaze::RouteAware(page);
}

void paintBlack(QWidget* widget)
{
    widget->setAutoFillBackground(true);
    // Works on a copy of the widget's palette and sets it back, so roles not named here keep their
    // colours.
    QPalette black = widget->palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
        black.setColor(role, Qt::black);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
        black.setColor(role, Qt::white);
    widget->setPalette(black);
}

bool isOkKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

}  // namespace korvid::details
