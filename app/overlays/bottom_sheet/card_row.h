#pragma once

#include <QScrollArea>

#include <memory>
#include <vector>

class QHBoxLayout;

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid::overlays {

class SheetCard;

// A horizontal row of sheet cards with its own scroll position. Moving to a card centres it in the row, either
// animated (200 ms, ease-out cubic, timed by the window's clock) or at once. GUI thread only.
class CardRow : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kScrollAnimationMs = 200;

    // cardHeight: the height of the row's cards.
    CardRow(const glaze::Clock& clock, int cardHeight, QWidget* parent = nullptr);
    ~CardRow() override;

    void addCard(SheetCard* card);
    [[nodiscard]] int count() const { return static_cast<int>(_cards.size()); }
    [[nodiscard]] SheetCard* card(int index) const;

    // The offset that centres card index in a window w wide: index x 91 - w / 2 + 45.5, clamped to 0..maxOffset.
    [[nodiscard]] static int targetOffset(int index, int width, int maxOffset);
    // Animated; nothing while the row is not laid out.
    void scrollToCard(int index);
    void jumpToCard(int index);
    [[nodiscard]] int offset() const;

protected:
    // Keys belong to the cards and the sheet: the row never scrolls by keys, and lets them go on.
    void keyPressEvent(QKeyEvent* event) override;

private:
    [[nodiscard]] bool isLaidOut() const;
    void onAnimationTick();

    const glaze::Clock& _clock;
    QWidget* _strip;
    QHBoxLayout* _layout;
    std::vector<SheetCard*> _cards;
    std::unique_ptr<glaze::Timer> _animation;
    int _from = 0;
    int _to = 0;
    qint64 _startMs = 0;
};

}  // namespace korvid::overlays
