/*
 * Draws a themed button with an icon and text, and runs one stored action. Keys and mouse releases
 * both end in activate(), while the chosen mark is set from outside and affects only the drawing.
 */
#include "app/coverage_views/coverage_button.h"

#include "app/coverage_views/coverage_widgets.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace korvid::coverage_views {

namespace {

constexpr int kIconSize = 18;
constexpr int kPadding = 14;

}  // namespace

CoverageButton::CoverageButton(const QString& focusLabel, QString text, CoverageIcon icon, std::function<void()> action,
                               QWidget* parent)
    : QWidget(parent), _text(std::move(text)), _icon(icon), _action(std::move(action))
{
    setObjectName(focusLabel);
    // A click runs the action without taking the keys: only the page's keys choose a button.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
}

void CoverageButton::activate()
{
    // An empty function is allowed and does nothing; calling it would throw.
    if (_action)
        _action();
}

void CoverageButton::setChosen(bool chosen)
{
    _chosen = chosen;
    update();
}

QSize CoverageButton::sizeHint() const
{
    // A text 100 wide gives 100 + 18 + 42 = 160. Painting puts only half a padding between icon
    // and text, so 7 pixels are to spare.
    return {fontMetrics().horizontalAdvance(_text) + kIconSize + 3 * kPadding, 44};
}

void CoverageButton::keyPressEvent(QKeyEvent* event)
{
    if (glaze::isActivateKey(event->key(), glaze::SpaceKey::Activates)) {
        // A held key runs the action once; its repeats are still consumed and do not reach the
        // page.
        if (!event->isAutoRepeat())
            activate();
        return;
    }
    // An ignored event travels on to the parent widget.
    event->ignore();
}

void CoverageButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the button cancels the click.
    if (rect().contains(event->position().toPoint()))
        activate();
}

void CoverageButton::paintEvent(QPaintEvent*)
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    QPainter painter(this);
    glaze::ElementLook look = theme.look(glaze::ThemeElement::Button);
    look.radius = theme.radii().medium;
    if (_chosen) {
        look.border = theme.colours().info;
        look.borderWidth = theme.sizes().focusRingWidth;
    }
    theme.paintBox(painter, rect(), look);
    const QRect icon(kPadding, (height() - kIconSize) / 2, kIconSize, kIconSize);
    symbolIcon(_icon, look.foreground).paint(&painter, icon);
    painter.setPen(look.foreground);
    painter.drawText(rect().adjusted(kPadding + kIconSize + kPadding / 2, 0, -kPadding, 0),
                     Qt::AlignVCenter | Qt::AlignLeft, _text);
}

}  // namespace korvid::coverage_views
