#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

namespace korvid::search {

// The search screen's row of filter buttons, then, at its far end, the Back button. It holds the keyboard
// position of the row (-1 none, 0..n-1 a button, n the Back button) and paints the button there focused while the
// row has the focus; the screen's keys move it. A click toggles a button or presses Back. GUI thread only.
class FilterBar : public QWidget {
    Q_OBJECT
public:
    struct Button {
        QString label;
        bool on = false;
    };

    explicit FilterBar(QWidget* parent = nullptr);

    void setButtons(std::vector<Button> buttons);
    [[nodiscard]] const std::vector<Button>& buttons() const { return _buttons; }
    [[nodiscard]] int buttonCount() const { return static_cast<int>(_buttons.size()); }
    [[nodiscard]] int focusIndex() const { return _focusIndex; }
    void setFocusIndex(int index);

    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void toggled(int index);
    void backPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The buttons' boxes in order, then the Back button's.
    [[nodiscard]] std::vector<QRect> boxes() const;

    std::vector<Button> _buttons;
    int _focusIndex = -1;
};

}  // namespace korvid::search
