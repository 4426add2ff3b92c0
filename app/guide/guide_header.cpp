/*
 * Draws the strip of half-hour times above the channel rows, with the live clock as a child label
 * at its left. refresh() works out the time texts and stores them; paintEvent() only places them,
 * taking the column width from the window as it is then. After a change of window width or a new
 * half hour, refresh() must run, or the stored texts no longer fit the columns painted.
 */
#include "app/guide/guide_header.h"

#include "app/guide/guide_clock.h"
#include "app/guide/guide_geometry.h"
#include "glaze/clock.h"

#include <QPainter>

namespace korvid::guide {

namespace {

const QColor kHeaderCellShade(0, 0, 0, 115);  // black at 45 %
const QColor kTimeColour(255, 235, 59);       // yellow

QFont timeFont(QFont font)
{
    font.setPointSize(16);
    font.setBold(true);
    return font;
}

}  // namespace

GuideHeader::GuideHeader(const glaze::Clock& clock, std::function<void()> rebuild, QWidget* parent)
    : QWidget(parent), _clock(clock), _clockLabel(new GuideClock(clock, std::move(rebuild), this))
{
    setObjectName(QStringLiteral("GuideHeader"));
    setFixedHeight(guide_geometry::kHeaderHeight);
    // The label covers exactly the channel column, whose shade paintEvent() draws beneath it.
    _clockLabel->setGeometry(0, 0, guide_geometry::kChannelCellWidth, guide_geometry::kHeaderHeight);
    _clockLabel->setAlignment(Qt::AlignCenter);
    _clockLabel->setFont(timeFont(font()));
    QPalette palette = _clockLabel->palette();
    palette.setColor(QPalette::WindowText, kTimeColour);
    _clockLabel->setPalette(palette);
    refresh();
}

void GuideHeader::refresh()
{
    // The size is the top-level window's, as in GuideRows, so both come to the same number of
    // columns.
    const int columns = guide_geometry::getMaxNumberShowTimes(window()->size());
    QDateTime slot = guide_geometry::getFirstGuideDateTime(_clock.now());
    _times.clear();
    for (int i = 0; i < columns; ++i) {
        _times << guide_geometry::headerTimeText(slot);
        // At 14:47 with 5 columns the texts are 02:30, 03:00, 03:30, 04:00 and 04:30.
        slot = slot.addSecs(guide_geometry::kSlotSeconds);
    }
    update();
}

void GuideHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int height = guide_geometry::kHeaderHeight;
    const QSize window = this->window()->size();
    // Divided as a double so that no pixels are lost between columns: 940 over 3 columns gives
    // 313.33 each.
    const double columnWidth =
        static_cast<double>(guide_geometry::programmeAreaWidth(window)) / guide_geometry::getMaxNumberShowTimes(window);
    painter.fillRect(QRect(0, 0, guide_geometry::kChannelCellWidth, height), kHeaderCellShade);
    painter.setFont(timeFont(font()));
    painter.setPen(kTimeColour);
    for (int i = 0; i < _times.size(); ++i) {
        const QRectF cell(guide_geometry::kChannelCellWidth + i * columnWidth, 0, columnWidth, height);
        painter.fillRect(cell, kHeaderCellShade);
        painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral(" ") + _times[i]);
    }
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(0, height - 1, width(), height - 1);
}

}  // namespace korvid::guide
