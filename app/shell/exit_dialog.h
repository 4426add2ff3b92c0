#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <functional>

namespace korvid {
class Logger;
}

namespace korvid::shell {

// The "Are you sure?" dialog that ends the app. Focus starts on "No", so the safe answer is the default; Left
// and Right choose, Enter/Select/Space answer the chosen button, Back answers No. Yes runs the exit. It closes
// itself through `close` with the answer. GUI thread only.
class ImprovedExitDialog : public QWidget {
    Q_OBJECT
public:
    ImprovedExitDialog(const Logger& logger, std::function<void(bool yes)> close, std::function<void()> performAppExit,
                       QWidget* parent = nullptr);

    [[nodiscard]] int selectedIndex() const { return _selectedIndex; }
    [[nodiscard]] QPushButton* button(int index) const { return _buttons.at(static_cast<std::size_t>(index)); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleLeftRight(bool right);
    void handleYesAction();
    void handleNoAction();
    void select(int index);

    const Logger& _logger;
    std::function<void(bool)> _close;
    std::function<void()> _performAppExit;
    std::array<QPushButton*, 2> _buttons{};
    int _selectedIndex = 0;
    bool _answered = false;
};

}  // namespace korvid::shell
