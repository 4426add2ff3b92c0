/*
 * Lays out, paints and hit-tests a row of toggle buttons with a back arrow at the far right.
 * Painting and clicking both ask boxes() for fresh geometry, worked out from the current labels,
 * theme and width, so the area that is drawn is also the area that reacts. A click changes neither
 * a button's state nor the focus index here: it emits a signal, and a new look appears once
 * setButtons or setFocusIndex is called.
 */
#include "app/search/filter_bar.h"

#include "app/search/search_looks.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace korvid::search {

namespace {

constexpr int kBarInset = 8;
constexpr int kGap = 8;
constexpr int kBackSide = 40;

// A left-pointing arrow centred in box.
void paintBackArrow(QPainter& painter, const QRect& box, const QColor& colour)
{
    const QPointF c = QRectF(box).center();
    // A quarter of the box height scales the whole arrow: a 40 px box gives s = 10, so the shaft
    // runs from 10 px right to 10 px left of the centre and the head opens 9 px up and down.
    const qreal s = box.height() / 4.0;
    QPainterPath arrow;
    arrow.moveTo(c.x() + s, c.y());
    arrow.lineTo(c.x() - s, c.y());
    arrow.moveTo(c.x() - s / 8, c.y() - s * 0.9);
    arrow.lineTo(c.x() - s, c.y());
    arrow.lineTo(c.x() - s / 8, c.y() + s * 0.9);
    painter.setPen(QPen(colour, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(arrow);
}

}  // namespace

FilterBar::FilterBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FilterButtonsFocus"));
    setFocusPolicy(Qt::StrongFocus);
}

void FilterBar::setButtons(std::vector<Button> buttons)
{
    // The focus index is left as it is. Back sits at index buttonCount(), so a change in the
    // number of buttons can make the same index mean another place.
    _buttons = std::move(buttons);
    update();
}

void FilterBar::setFocusIndex(int index)
{
    _focusIndex = index;
    update();
}

QSize FilterBar::sizeHint() const
{
    return {400, kBackSide + 2 * kBarInset};
}

std::vector<QRect> FilterBar::boxes() const
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    std::vector<QRect> out;
    int x = kBarInset;
    // Sized for the bold focused look, so a button keeps its place when the cursor reaches it.
    const glaze::ElementLook look = filterButtonLook(theme, false, true);
    for (const Button& button : _buttons) {
        const int buttonWidth =
            QFontMetrics(look.font).horizontalAdvance(button.label) + look.padding.left() + look.padding.right();
        out.emplace_back(x, kBarInset, buttonWidth, kBackSide);
        // With widths of 60 and 80, the first box starts at 8 and the second at 8 + 60 + 8 = 76.
        x += buttonWidth + kGap;
    }
    out.emplace_back(width() - kBarInset - kBackSide, kBarInset, kBackSide, kBackSide);
    return out;
}

void FilterBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const glaze::Theme& theme = glaze::Theme::of(this);
    const std::vector<QRect> places = boxes();
    const bool focused = hasFocus();
    for (int i = 0; i < buttonCount(); ++i) {
        const Button& button = _buttons[static_cast<std::size_t>(i)];
        const glaze::ElementLook look = filterButtonLook(theme, button.on, focused && i == _focusIndex);
        theme.paintBox(painter, places[static_cast<std::size_t>(i)], look);
        painter.setFont(look.font);
        painter.setPen(look.foreground);
        painter.drawText(places[static_cast<std::size_t>(i)], Qt::AlignCenter | Qt::TextSingleLine, button.label);
    }
    // boxes() puts Back last even when there are no buttons, so places.back() exists; with an
    // empty row, index 0 is Back.
    const bool backFocused = focused && _focusIndex == buttonCount();
    paintBackArrow(painter, places.back(), backFocused ? theme.colours().info : theme.colours().onSurface);
}

void FilterBar::mousePressEvent(QMouseEvent* event)
{
    const std::vector<QRect> places = boxes();
    for (int i = 0; i < static_cast<int>(places.size()); ++i) {
        if (!places[static_cast<std::size_t>(i)].contains(event->position().toPoint()))
            continue;
        if (i == buttonCount())
            Q_EMIT backPressed();
        else
            Q_EMIT toggled(i);
        // Stops at the first hit, so a press emits at most one signal, and nothing of the bar is
        // read after the slots have run.
        return;
    }
}

void FilterBar::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void FilterBar::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

}  // namespace korvid::search
