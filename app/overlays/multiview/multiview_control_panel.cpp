/*
 * Lays out one labelled button for each panel action and reports clicks as action types through a
 * single callback. setState decides for all buttons which are usable and which one is chosen, and
 * a button repaints only if its own look changed. Neither the panel nor its buttons take keyboard
 * focus, so the chosen position has to be passed in. Each button paints its shadow, face, icon,
 * text and frame itself, and ignores clicks while it is not usable.
 */
#include "app/overlays/multiview/multiview_control_panel.h"

#include "glaze/ui/theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace korvid::overlays::multiview {

namespace {

constexpr int kButtonIconSize = 22;
constexpr int kIconGap = 8;
constexpr int kPanelPadding = 12;
constexpr int kButtonHeight = 44;
constexpr int kShadow = 3;

// The button labels in panel order; Select runs the action of the same position.
constexpr std::array<const char*, kPanelActionCount> kButtonLabels{"Add Program", "Replace",     "Remove",
                                                                   "Rearrange",   "Full Screen", "Info"};

// Shared by sizeHint and paintEvent, so the width is measured with the font that is drawn.
QFont labelFont(QFont font)
{
    font.setPixelSize(14);
    font.setBold(true);
    return font;
}

}  // namespace

// onAction must hold a function: each button gets a lambda that calls its own copy without testing
// it.
MultiViewControlPanel::MultiViewControlPanel(std::function<void(PanelActionType)> onAction, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MultiViewControlPanel"));
    setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    row->setSpacing(kSpacing);
    for (int i = 0; i < kPanelActionCount; ++i) {
        // Label and action are paired by position alone, so both arrays must keep the same order.
        const PanelActionType type = kPanelActions[static_cast<std::size_t>(i)].type;
        auto* button = new PanelButton(
            QString::fromLatin1(kButtonLabels[static_cast<std::size_t>(i)]), type, [onAction, type] { onAction(type); },
            this);
        _buttons[static_cast<std::size_t>(i)] = button;
        row->addWidget(button);
    }
}

void MultiViewControlPanel::setState(int tileCount, bool activeIsPrimary, int panelIndex)
{
    for (int i = 0; i < kPanelActionCount; ++i) {
        PanelButton* button = _buttons[static_cast<std::size_t>(i)];
        // Being usable and being chosen are independent, so the chosen button may be a disabled
        // one. An index outside the row, such as -1, chooses none.
        button->setLook(isActionEnabled(button->type(), tileCount, activeIsPrimary), i == panelIndex);
    }
}

void MultiViewControlPanel::paintEvent(QPaintEvent*)
{
    const glaze::ElementLook& look = glaze::Theme::of(this).look(glaze::ThemeElement::ControlBar);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), look.radius, look.radius);
    painter.fillPath(box, look.background);
}

PanelButton::PanelButton(QString label, PanelActionType type, std::function<void()> onClick, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _type(type), _onClick(std::move(onClick))
{
    // Uses _label because the label parameter has already been moved from.
    setObjectName(QStringLiteral("MultiViewPanelButton_") + _label);
    setFocusPolicy(Qt::NoFocus);
    // The size is fixed once, from the label and the font at construction.
    setFixedSize(sizeHint());
}

void PanelButton::setLook(bool usable, bool chosen)
{
    if (usable == _usable && chosen == _chosen)
        return;
    _usable = usable;
    _chosen = chosen;
    update();
}

QSize PanelButton::sizeHint() const
{
    const QFontMetrics metrics(labelFont(font()));
    // Left padding, icon, gap, text, right padding and shadow in turn: a text 80 px wide gives 12
    // + 22 + 8 + 80 + 12 + 3 = 137, and the height is 47.
    return {kPanelPadding + kButtonIconSize + kIconGap + metrics.horizontalAdvance(_label) + kPanelPadding + kShadow,
            kButtonHeight + kShadow};
}

void PanelButton::paintEvent(QPaintEvent*)
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    // Disabled wins over chosen, so a chosen button that cannot be used gets the disabled look.
    const glaze::ElementLook& look =
        theme.look(glaze::ThemeElement::ControlButton, !_usable  ? glaze::ThemeState::Disabled
                                                       : _chosen ? glaze::ThemeState::Focused
                                                                 : glaze::ThemeState::Normal);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Leaves room for the shadow inside the widget. At 137 x 47 the face is 132 x 42 from 1, 1;
    // the shadow, moved by 2.5, ends at 135.5 and 45.5.
    const QRectF face(1, 1, width() - kShadow - 2, height() - kShadow - 2);
    // A soft shadow below and to the right.
    QPainterPath shadow;
    shadow.addRoundedRect(face.translated(kShadow / 2.0 + 1, kShadow / 2.0 + 1), look.radius, look.radius);
    painter.fillPath(shadow, theme.colours().dropShadow);
    // Set after the shadow, so only the face, the icon and the text fade on an unusable button.
    painter.setOpacity(_usable ? 1.0 : 0.5);
    QPainterPath background;
    background.addRoundedRect(face, look.radius, look.radius);
    painter.fillPath(background, look.background);
    // The - 1 makes up for the face starting at 1, so the icon begins at x = 12, as sizeHint
    // counts it.
    const QRectF iconBox(face.left() + kPanelPadding - 1, face.center().y() - kButtonIconSize / 2.0, kButtonIconSize,
                         kButtonIconSize);
    paintIcon(painter, iconBox, look.foreground);
    painter.setFont(labelFont(font()));
    painter.setPen(look.foreground);
    painter.drawText(
        QRectF(iconBox.right() + kIconGap, face.top(), face.right() - iconBox.right() - kIconGap, face.height()),
        Qt::AlignLeft | Qt::AlignVCenter, _label);
    // Back to full opacity, so the frame is not faded with the rest.
    painter.setOpacity(1.0);
    // The chosen button's frame; the others carry a transparent one of the same width.
    if (look.border.alpha() > 0) {
        painter.setPen(QPen(look.border, look.borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(face, look.radius, look.radius);
    }
}

void PanelButton::paintIcon(QPainter& painter, const QRectF& box, const QColor& colour) const
{
    // A 22 px box gives a 20 px ring and r = 5, so strokes of length r from the centre end 5 px
    // short of the circle.
    const QRectF ring = box.adjusted(1, 1, -1, -1);
    const QPointF c = ring.center();
    const double r = ring.width() / 2 - 5;
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    switch (_type) {
        case PanelActionType::Add:
            painter.drawEllipse(ring);
            painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
            painter.drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
            break;
        case PanelActionType::Replace:
            painter.drawEllipse(ring);
            // drawArc counts in sixteenths of a degree. The two arcs run from 30 to 180 and from
            // 210 to 360 degrees, which leaves a 30 degree gap between them at each side.
            painter.drawArc(ring.adjusted(5, 5, -5, -5), 30 * 16, 150 * 16);
            painter.drawArc(ring.adjusted(5, 5, -5, -5), 210 * 16, 150 * 16);
            break;
        case PanelActionType::Remove:
            painter.drawEllipse(ring);
            painter.drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
            break;
        case PanelActionType::Rearrange:
            painter.drawEllipse(ring);
            painter.drawLine(QPointF(c.x() - 3, c.y() - r), QPointF(c.x() - 3, c.y() + r));
            painter.drawLine(QPointF(c.x() + 3, c.y() - r), QPointF(c.x() + 3, c.y() + r));
            // Half an arrowhead on each line: the left one points up, the right one down.
            painter.drawLine(QPointF(c.x() - 3, c.y() - r), QPointF(c.x() - 6, c.y() - r + 3));
            painter.drawLine(QPointF(c.x() + 3, c.y() + r), QPointF(c.x() + 6, c.y() + r - 3));
            break;
        case PanelActionType::Fullscreen: {
            // The one icon without a circle. Two opposite corners get two 6 px strokes each, and a
            // diagonal from each corner stops short of the centre, so the arrows stay apart.
            const QRectF inner = ring.adjusted(3, 3, -3, -3);
            painter.drawLine(inner.topLeft(), inner.topLeft() + QPointF(6, 0));
            painter.drawLine(inner.topLeft(), inner.topLeft() + QPointF(0, 6));
            painter.drawLine(inner.bottomRight(), inner.bottomRight() - QPointF(6, 0));
            painter.drawLine(inner.bottomRight(), inner.bottomRight() - QPointF(0, 6));
            painter.drawLine(inner.topLeft(), inner.center() - QPointF(2, 2));
            painter.drawLine(inner.bottomRight(), inner.center() + QPointF(2, 2));
            break;
        }
        case PanelActionType::Info:
            painter.drawEllipse(ring);
            painter.drawLine(QPointF(c.x(), c.y() - 1), QPointF(c.x(), c.y() + r));
            // A single point is drawn as wide as the 2 px pen, which makes the dot above the stem.
            painter.drawPoint(QPointF(c.x(), c.y() - r + 1));
            break;
    }
}

void PanelButton::mouseReleaseEvent(QMouseEvent* event)
{
    // An unusable button still receives the mouse event, so the click is refused here.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _usable && _onClick)
        _onClick();
}

}  // namespace korvid::overlays::multiview
