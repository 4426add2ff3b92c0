/*
 * Wraps one widget in a box that can draw a line, 2 px wide, down its right edge.
 */
#include "app/browse/column_box.h"

#include "glaze/ui/theme.h"

#include <QHBoxLayout>
#include <QPainter>

namespace korvid::browse {

namespace {

constexpr int kSeparatorWidth = 2;

}  // namespace

ColumnBox::ColumnBox(QWidget* content, bool keepsSeparator, QWidget* parent)
    : QWidget(parent), _separated(keepsSeparator)
{
    auto* layout = new QHBoxLayout(this);
    // Child widgets paint over their parent, so a column that keeps its line leaves these 2 px
    // free of content.
    layout->setContentsMargins(0, 0, keepsSeparator ? kSeparatorWidth : 0, 0);
    layout->setSpacing(0);
    // The layout makes the box the content's parent, so the content is deleted with it.
    layout->addWidget(content);
}

void ColumnBox::setSeparated(bool separated)
{
    if (separated == _separated)
        return;
    _separated = separated;
    update();
}

void ColumnBox::paintEvent(QPaintEvent*)
{
    if (!_separated)
        return;
    QPainter(this).fillRect(QRect(width() - kSeparatorWidth, 0, kSeparatorWidth, height()),
                            glaze::Theme::of(this).colours().separator);
}

}  // namespace korvid::browse
