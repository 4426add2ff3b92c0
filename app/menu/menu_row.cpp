/*
 * Draws the menu's rows by hand with QPainter and works out their sizes from font metrics.
 * sizeHint and paintEvent share the paddings, font sizes and line splitting, so a change to one
 * has to be made in the other too, or text gets clipped. A focusable row takes its look from the
 * theme according to its focus and can gain or lose a status line later, while a label row's
 * content is fixed once it is built.
 */
#include "app/menu/menu_row.h"

#include "app/menu/menu_icons.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QPainter>

namespace korvid::menu {

namespace {

constexpr int kSidePadding = 16;
constexpr int kVerticalPadding = 10;
constexpr int kIconColumn = 32;
constexpr int kTitlePointSize = 14;
constexpr int kStatusPointSize = 12;
constexpr int kHeaderPointSize = 16;

// Starts from the widget's own font, so the family is kept and just the size and weight change.
QFont fontOf(const QWidget* widget, int pointSize, bool bold)
{
    QFont font = widget->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

}  // namespace

// The base is built before the members, so item is read for the base's arguments before it is
// moved into _item.
MenuRow::MenuRow(MenuItemData item, QWidget* parent)
    : FocusableDialogOption(item.title, item.icon, item.onTap, item.autofocus, parent), _item(std::move(item))
{
    setObjectName(QStringLiteral("MenuRow"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MenuRow::setStatus(const QString& status)
{
    if (status == _status)
        return;
    // The height changes just when the status line appears or goes: from empty to "Channels: 5" it
    // does, from one text to another it does not, and then a repaint is enough.
    const bool linesChanged = status.isEmpty() != _status.isEmpty();
    _status = status;
    if (linesChanged)
        updateGeometry();
    update();
}

// Measures the title in bold even while the row is unfocused, so the hint does not change with the
// focus. With a title height of 20 px, a title of two lines gives 2 * 20 + 2 * 10 = 60 px; a
// status adds its own height and a 4 px gap.
QSize MenuRow::sizeHint() const
{
    const QFontMetrics title(fontOf(this, kTitlePointSize, true));
    const QFontMetrics status(fontOf(this, kStatusPointSize, false));
    const qsizetype lines = _item.title.count(u'\n') + 1;
    int height = static_cast<int>(lines) * title.height() + 2 * kVerticalPadding;
    if (!_status.isEmpty())
        height += status.height() + 4;
    int width = 0;
    for (const QString& line : _item.title.split(u'\n'))
        width = std::max(width, title.horizontalAdvance(line));
    return {width + kIconColumn + 2 * kSidePadding, height};
}

void MenuRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const glaze::Theme& theme = glaze::Theme::of(this);
    const glaze::ElementLook& look =
        theme.look(glaze::ThemeElement::MenuRow, hasFocus() ? glaze::ThemeState::Focused : glaze::ThemeState::Normal);
    painter.fillRect(rect(), look.background);
    const QFont titleFont = fontOf(this, kTitlePointSize, look.font.bold());
    const QFontMetrics titleMetrics(titleFont);
    painter.setPen(look.foreground);
    painter.setFont(titleFont);
    const QString icon = menuIconSymbol(_item.icon);
    if (!icon.isEmpty())
        painter.drawText(QRect(kSidePadding, kVerticalPadding, kIconColumn, titleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, icon);
    const int textLeft = kSidePadding + kIconColumn;
    int y = kVerticalPadding;
    for (const QString& line : _item.title.split(u'\n')) {
        painter.drawText(QRect(textLeft, y, width() - textLeft - kSidePadding, titleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += titleMetrics.height();
    }
    if (!_status.isEmpty()) {
        const QFont statusFont = fontOf(this, kStatusPointSize, false);
        painter.setFont(statusFont);
        painter.setPen(theme.colours().secondaryText);
        // y already stands below the last title line; the 4 px are the gap that sizeHint reserves.
        painter.drawText(QRect(textLeft, y + 4, width() - textLeft - kSidePadding, QFontMetrics(statusFont).height()),
                         Qt::AlignLeft | Qt::AlignVCenter, _status);
    }
}

void MenuRow::keyPressEvent(QKeyEvent* event)
{
    if (!glaze::isActivateKey(event->key())) {
        // An ignored key goes on to the parent widget, which is how arrows leave the row.
        event->ignore();
        return;
    }
    // A repeat from a held key is still accepted, so it neither runs the action again nor travels
    // on to the parent.
    if (!event->isAutoRepeat())
        activate();
}

MenuLabelRow::MenuLabelRow(const MenuItemData& item, QWidget* parent)
    : QWidget(parent), _title(item.title), _divider(item.isDivider())
{
    setObjectName(_divider ? QStringLiteral("MenuDivider") : QStringLiteral("MenuHeader"));
    setAccessibleName(_title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize MenuLabelRow::sizeHint() const
{
    // The line is drawn at 9 / 2 = 4, which leaves 4 px above and below it. The zero width leaves
    // the real width to the layout.
    if (_divider)
        return {0, 9};
    const QFontMetrics metrics(fontOf(this, kHeaderPointSize, true));
    return {metrics.horizontalAdvance(_title) + 2 * kSidePadding, metrics.height() + 2 * kVerticalPadding};
}

void MenuLabelRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const glaze::Theme::Colours& colours = glaze::Theme::of(this).colours();
    if (_divider) {
        painter.setPen(colours.divider);
        painter.drawLine(kSidePadding, height() / 2, width() - kSidePadding, height() / 2);
        return;
    }
    painter.setFont(fontOf(this, kHeaderPointSize, true));
    painter.setPen(colours.secondaryText);
    painter.drawText(rect().adjusted(kSidePadding, 0, -kSidePadding, 0), Qt::AlignLeft | Qt::AlignVCenter, _title);
}

}  // namespace korvid::menu
