#include "app/onboarding/form_text_row.h"

#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace korvid::onboarding {

namespace {
constexpr int kRowHeight = 56;
constexpr int kPadding = 12;
}  // namespace

FormTextRow::FormTextRow(QString title, QString hint, std::function<void()> edit, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _hint(std::move(hint)), _edit(std::move(edit))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(_title);
}

void FormTextRow::setShownValue(const QString& shown)
{
    _shown = shown;
    update();
}

void FormTextRow::activate()
{
    if (_edit)
        _edit();
}

QSize FormTextRow::sizeHint() const
{
    return {480, kRowHeight};
}

void FormTextRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const glaze::Theme& theme = glaze::Theme::of(this);
    const glaze::ElementLook& look = theme.look(glaze::ThemeElement::ListRow, glaze::Theme::stateOf(this));
    theme.paintBox(painter, QRectF(rect()), look);
    const QRect text = rect().adjusted(kPadding, 6, -kPadding - 24, -6);
    QFont titleFont = look.font;
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(look.foreground);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, _title);
    painter.setFont(look.font);
    const bool empty = _shown.isEmpty();
    painter.setPen(empty ? theme.colours().muted : look.foreground);
    const QString subtitle = painter.fontMetrics().elidedText(empty ? _hint : _shown, Qt::ElideRight, text.width());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom, subtitle);
    painter.setPen(theme.colours().muted);
    painter.drawText(rect().adjusted(0, 0, -kPadding, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("✎"));
}

void FormTextRow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Select:
        case Qt::Key_Space:
            if (!event->isAutoRepeat())
                activate();
            return;
        default:
            event->ignore();
    }
}

void FormTextRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void FormTextRow::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void FormTextRow::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

}  // namespace korvid::onboarding
