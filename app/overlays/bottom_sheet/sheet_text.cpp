/*
 * Paints a short plain text, optionally on a rounded box. The setters store what they are given
 * and ask for a repaint; those that alter the size also call updateGeometry, so the layout asks
 * sizeHint again. paintEvent gets its lines from shownText, which cuts them to the width left
 * inside the box.
 */
#include "app/overlays/bottom_sheet/sheet_text.h"

#include <QPainter>

namespace korvid::overlays {

namespace {

constexpr int kBoxPadding = 6;

}  // namespace

SheetText::SheetText(int pointSize, bool bold, int maxLines, QWidget* parent) : QWidget(parent), _maxLines(maxLines)
{
    QFont own = font();
    own.setPointSize(pointSize);
    own.setBold(bold);
    setFont(own);
    setSizePolicy(_maxLines == 1 ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SheetText::setText(const QString& text)
{
    if (text == _text)
        return;
    _text = text;
    updateGeometry();
    update();
}

void SheetText::setColour(const QColor& colour)
{
    _colour = colour;
    update();
}

void SheetText::setBox(const QColor& colour)
{
    _box = colour;
    updateGeometry();
    update();
}

QSize SheetText::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int padding = _box.alpha() > 0 ? kBoxPadding : 0;
    // Three lines of text with _maxLines 2 give a hint two lines high; the width is that of the
    // first line alone.
    const int lines = _maxLines == 1 ? 1 : std::max<int>(1, static_cast<int>(_text.count(u'\n')) + 1);
    return {metrics.horizontalAdvance(_text.section(u'\n', 0, 0)) + 2 * padding,
            metrics.lineSpacing() * std::min(lines, _maxLines) + padding};
}

QString SheetText::shownText(int width) const
{
    const QFontMetrics metrics(font());
    QStringList lines;
    for (const QString& paragraph : _text.split(u'\n')) {
        if (static_cast<int>(lines.size()) >= _maxLines)
            break;
        lines.push_back(paragraph);
    }
    // Marked before the eliding below: a last line that is too wide loses this ellipsis with its
    // tail and gets one from elidedText.
    if (!lines.isEmpty() && (static_cast<int>(_text.count(u'\n')) + 1 > _maxLines))
        lines.back() += u'…';
    for (QString& line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, width);
    return lines.join(u'\n');
}

void SheetText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRect area = rect();
    if (_box.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(_box);
        // On a widget stretched by its layout the box stays as wide as the hint.
        const int w = std::min(width(), sizeHint().width());
        painter.drawRoundedRect(QRectF(0, 0, w, height()), 4, 4);
        area = QRect(0, 0, w, height()).adjusted(kBoxPadding, 0, -kBoxPadding, 0);
    }
    painter.setPen(_colour);
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, shownText(area.width()));
}

}  // namespace korvid::overlays
