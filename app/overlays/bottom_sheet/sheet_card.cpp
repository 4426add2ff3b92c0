/*
 * Draws one focusable card of a sheet row. The card holds its row and index and asks the shared
 * selection whether it is the selected one, first in the constructor and then on each change
 * signal; painting uses the cached answer to pick the theme look. Setters store what to show and
 * request a repaint. A card starts in the icon form, and setPictureCard switches it for good to
 * the picture form, which has its own height, font and paint path.
 */
#include "app/overlays/bottom_sheet/sheet_card.h"

#include "app/overlays/bottom_sheet/live_action_icons.h"
#include "app/overlays/bottom_sheet/sheet_selection.h"
#include "glaze/ui/theme.h"

#include <QFontMetrics>

#include <algorithm>
#include <QPainter>

namespace korvid::overlays {

namespace {

// The source of a Plex channel over its picture: orange on a dark chip.
class SourceChip : public QWidget {
public:
    SourceChip(QString text, QWidget* parent) : QWidget(parent), _text(std::move(text))
    {
        setObjectName(QStringLiteral("PlexSourceChip"));
        // Clicks on the chip go through to the card beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont small = font();
        small.setPointSize(9);
        small.setWeight(QFont::DemiBold);
        setFont(small);
        // Wide enough for the text plus 10 px, but at most 81 so that it stays 2 px inside each
        // side of the card: a 40 px text gives 50, a 100 px text gives 81 and is cut with an
        // ellipsis when painted.
        const int width = std::min(SheetCard::kWidth - 4, QFontMetrics(small).horizontalAdvance(_text) + 10);
        setGeometry(2, 2, width, QFontMetrics(small).height() + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QColor orange = glaze::Theme::of(this).colours().warning;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(orange, 1));
        painter.setBrush(QColor(0, 0, 0, 140));
        // The half-pixel inset puts the 1 px outline on whole pixels and inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        const QRect text = rect().adjusted(4, 2, -4, -2);
        painter.drawText(text, Qt::AlignCenter, QFontMetrics(font()).elidedText(_text, Qt::ElideRight, text.width()));
    }

private:
    QString _text;
};

}  // namespace

SheetCard::SheetCard(const SheetSelection& selection, SheetSection row, int index, QString label, QWidget* parent)
    : QWidget(parent), _selection(&selection), _row(row), _index(index), _label(std::move(label))
{
    setObjectName(QStringLiteral("%1Item_%2")
                      .arg(_row == SheetSection::History ? QStringLiteral("History") : QStringLiteral("Action"))
                      .arg(_index));
    // The card draws its label itself; its name lets what reads the window (a screen test too) see it.
    setAccessibleName(_label);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(kWidth, kHeight);
    // The card's font is the one its label is drawn in, so what measures the window measures the drawn text.
    QFont drawn = font();
    drawn.setPointSize(11);
    setFont(drawn);
    // The signal only reports later changes, so the starting state is read here.
    _selected = selection.isSelected(_row, _index);
    connect(&selection, &SheetSelection::changed, this, &SheetCard::followSelection);
}

void SheetCard::setBadge(int count)
{
    _badge = count;
    update();
}

void SheetCard::setAction(LiveAction action)
{
    _action = action;
    update();
}

void SheetCard::setPictureCard(QWidget* picture, QString subtitle, const QString& chip)
{
    _pictureCard = true;
    _subtitle = std::move(subtitle);
    // Replaces the height set in the constructor: 75 px, of which the picture takes 50 and the two
    // text lines the remaining 25.
    setFixedSize(kWidth, kHistoryHeight);
    QFont lines = font();
    lines.setPointSize(10);
    setFont(lines);
    if (picture) {
        picture->setParent(this);
        picture->setGeometry(0, 0, kWidth, kPictureHeight);
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        picture->show();
    }
    // Made after the picture was parented, so the chip stacks above it.
    if (!chip.isEmpty())
        (new SourceChip(chip, this))->show();
    update();
}

// Every card hears each selection change, but only a card whose own state flips repaints.
void SheetCard::followSelection()
{
    const bool selected = _selection && _selection->isSelected(_row, _index);
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

void SheetCard::paintEvent(QPaintEvent*)
{
    const glaze::ElementLook& look = glaze::Theme::of(this).look(
        glaze::ThemeElement::SheetCard, _selected ? glaze::ThemeState::Focused : glaze::ThemeState::Normal);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF face = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(look.borderWidth > 0 ? QPen(look.border, look.borderWidth) : QPen(Qt::NoPen));
    painter.setBrush(look.background);
    painter.drawRoundedRect(face, look.radius, look.radius);
    painter.setPen(look.foreground);
    const QFontMetrics metrics(font());
    if (_pictureCard) {
        // The channel's name and its programme, two lines at most, each cut on its own.
        const QRect text(2, kPictureHeight, width() - 4, height() - kPictureHeight);
        const QString lines = metrics.elidedText(_label, Qt::ElideRight, text.width()) + u'\n' +
                              metrics.elidedText(_subtitle, Qt::ElideRight, text.width());
        painter.drawText(text, Qt::AlignCenter, lines);
        // A picture card ends here, so an action or badge set on it is not drawn.
        return;
    }
    const QRect text(4, kIconHeight, width() - 8, height() - kIconHeight);
    int iconBottom = kIconHeight;
    // The normal case: a label that fits the 77 px text width stays on one line below the icon.
    if (metrics.horizontalAdvance(_label) <= text.width()) {
        painter.drawText(text, Qt::AlignCenter, _label);
    } else {
        // A longer label wraps onto a line above, taken from the icon's area, rather than losing its end; only a
        // word wider than the card is cut.
        QString wrapped;
        for (const QString& word : _label.split(u' ', Qt::SkipEmptyParts))
            wrapped += (wrapped.isEmpty() ? QString() : QStringLiteral(" ")) +
                       metrics.elidedText(word, Qt::ElideRight, text.width());
        // The text area grows upwards by one line and the icon's area shrinks by the same amount,
        // so the two do not overlap. With a line spacing of 15 the text starts at y 32 instead of
        // 47.
        painter.drawText(text.adjusted(0, -metrics.lineSpacing(), 0, 0), Qt::AlignCenter | Qt::TextWordWrap, wrapped);
        iconBottom -= metrics.lineSpacing();
    }
    if (_action) {
        // The icon shrinks only when its area is short: 47 px leaves the full 28, while 32 px
        // after a wrapped label gives 26.
        const qreal side = std::min<qreal>(kIconSide, iconBottom - 6);
        paintLiveActionIcon(painter, *_action,
                            QRectF(width() / 2.0 - side / 2, (iconBottom - side) / 2.0 + 2, side, side),
                            look.foreground);
    }
    if (_badge >= 1)
        paintBadge(painter);
}

// Runs last, so the badge lies over the icon, and it leaves the painter's font, pen and brush
// changed. The right edge stays 8 px from the card's, so longer counts grow to the left: a 6 px
// digit gives the minimum width of 18 at x 59, a 20 px count gives 28 at x 49.
void SheetCard::paintBadge(QPainter& painter) const
{
    QFont bold = painter.font();
    bold.setPointSize(10);
    bold.setBold(true);
    painter.setFont(bold);
    const QString count = QString::number(_badge);
    const QFontMetrics metrics(bold);
    const int w = std::max(18, metrics.horizontalAdvance(count) + 8);
    const int h = std::max(18, metrics.height() + 4);
    const QRectF badge(width() - 8 - w, 2, w, h);
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(glaze::Theme::of(this).colours().danger);
    painter.drawRoundedRect(badge, 10, 10);
    painter.drawText(badge, Qt::AlignCenter, count);
}

}  // namespace korvid::overlays
