/*
 * Paints a two-line form row, with focus, keys and clicks handled by FormControl. The row stores
 * display text only, so whoever changes the value in the model must call setShownValue again.
 */
#include "app/onboarding/form_text_row.h"

#include "glaze/ui/theme.h"

#include <QPainter>

namespace korvid::onboarding {

namespace {
constexpr int kRowHeight = 56;
constexpr int kPadding = 12;
}  // namespace

FormTextRow::FormTextRow(QString title, QString hint, std::function<void()> edit, QWidget* parent)
    : FormControl(std::move(title), std::move(edit), parent), _hint(std::move(hint))
{
}

void FormTextRow::setShownValue(const QString& shown)
{
    _shown = shown;
    update();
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
    // The right inset of 12 + 24 keeps the text clear of the edit mark: a 480 px row leaves 432 px
    // for text.
    const QRect text = rect().adjusted(kPadding, 6, -kPadding - 24, -6);
    QFont titleFont = look.font;
    titleFont.setBold(true);
    painter.setFont(titleFont);
    painter.setPen(look.foreground);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, _text);
    painter.setFont(look.font);
    const bool empty = _shown.isEmpty();
    painter.setPen(empty ? theme.colours().muted : look.foreground);
    // Must follow setFont, because the painter's metrics are those of its current font; measuring
    // with the bold title font would cut the line at the wrong place.
    const QString subtitle = painter.fontMetrics().elidedText(empty ? _hint : _shown, Qt::ElideRight, text.width());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom, subtitle);
    painter.setPen(theme.colours().muted);
    painter.drawText(rect().adjusted(0, 0, -kPadding, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("✎"));
}

}  // namespace korvid::onboarding
