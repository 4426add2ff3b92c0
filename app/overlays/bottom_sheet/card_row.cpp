/*
 * Lays sheet cards side by side on a strip and scrolls it so that a chosen card sits in the
 * middle. The hidden horizontal scroll bar holds the position. scrollToCard() records start,
 * target and time and lets onAnimationTick() move the bar, while jumpToCard() sets it directly;
 * both take their target from targetOffset() and do nothing before layout.
 */
#include "app/overlays/bottom_sheet/card_row.h"

#include "app/overlays/bottom_sheet/sheet_card.h"
#include "glaze/clock.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace korvid::overlays {

namespace {

constexpr int kFrameMs = 16;

}  // namespace

CardRow::CardRow(const glaze::Clock& clock, int cardHeight, QWidget* parent)
    : QScrollArea(parent), _clock(clock), _strip(new QWidget), _animation(clock.createTimer(this))
{
    setFrameShape(QFrame::NoFrame);
    // A hidden bar still keeps its range and value, which offset() and the scrolling use.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
    _layout = new QHBoxLayout(_strip);
    _layout->setContentsMargins(SheetCard::kMargin, SheetCard::kMargin, SheetCard::kMargin, SheetCard::kMargin);
    _layout->setSpacing(2 * SheetCard::kMargin);
    // The strip takes the layout's full size as cards are added, which gives the scroll bar its
    // range; this goes with setWidgetResizable(false).
    _layout->setSizeConstraint(QLayout::SetFixedSize);
    setWidget(_strip);
    // The row lies over the video: only its cards paint.
    _strip->setAutoFillBackground(false);
    setFixedHeight(cardHeight + 2 * SheetCard::kMargin);
    connect(_animation.get(), &glaze::Timer::timeout, this, &CardRow::onAnimationTick);
}

CardRow::~CardRow() = default;

void CardRow::addCard(SheetCard* card)
{
    _layout->addWidget(card);
    _cards.push_back(card);
}

SheetCard* CardRow::card(int index) const
{
    return index >= 0 && index < count() ? _cards[static_cast<size_t>(index)] : nullptr;
}

// With the 91-wide extent, card 5 in a 400-wide window gives 455 - 200 + 45.5 = 300.5, rounded to
// 301. Card 0 gives a negative value, clamped to 0.
int CardRow::targetOffset(int index, int width, int maxOffset)
{
    const double centred = index * SheetCard::kExtent - width / 2.0 + SheetCard::kExtent / 2.0;
    return std::clamp(static_cast<int>(std::lround(centred)), 0, std::max(0, maxOffset));
}

bool CardRow::isLaidOut() const
{
    return _strip->width() > 0 && viewport()->width() > 0;
}

void CardRow::keyPressEvent(QKeyEvent* event)
{
    event->ignore();
}

int CardRow::offset() const
{
    return horizontalScrollBar()->value();
}

void CardRow::scrollToCard(int index)
{
    if (!isLaidOut())
        return;
    // Starting from the present offset lets a new target take over in mid-animation without a jump
    // back.
    _from = offset();
    _to = targetOffset(index, window()->width(), horizontalScrollBar()->maximum());
    _startMs = _clock.monotonicMs();
    _animation->start(kFrameMs);
}

void CardRow::jumpToCard(int index)
{
    if (!isLaidOut())
        return;
    // Stopped first, or the next tick would overwrite the jump.
    _animation->stop();
    horizontalScrollBar()->setValue(targetOffset(index, window()->width(), horizontalScrollBar()->maximum()));
}

void CardRow::onAnimationTick()
{
    // Progress follows elapsed time, not the tick count, so late ticks don't lengthen the scroll.
    // At 100 ms t is 0.5 and eased 0.875: a move from 0 to 200 stands at 175.
    const double t = std::min(1.0, static_cast<double>(_clock.monotonicMs() - _startMs) / kScrollAnimationMs);
    const double eased = 1.0 - std::pow(1.0 - t, 3);
    horizontalScrollBar()->setValue(_from + static_cast<int>(std::lround((_to - _from) * eased)));
    if (t >= 1.0)
        _animation->stop();
}

}  // namespace korvid::overlays
