#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <memory>

class QKeyEvent;
class QWidget;

namespace glaze {

class Clock;
class KeyRepeat;

enum class FocusDirection { Left, Right, Up, Down };

// Arrow-key focus for one window's UI view. An arrow key that the focused widget and its page left unhandled
// moves focus to the geometric neighbour in that direction: the nearest focusable, visible, enabled widget whose
// bounds lie beyond the focused one's edge, those overlapping it across the direction first. Text fields are
// skipped (they keep arrows for the caret); the search stays inside the innermost focus scope around the focused
// widget. The widget that takes the focus is scrolled into the visible part of every scroll area it sits in. Held
// arrows repeat by the KeyRepeat timing on the window's clock. An OK key left unhandled
// activates the focused button or Activatable. GUI thread only; one per UI view (see UiKit).
class DirectionalFocus : public QObject {
    Q_OBJECT
public:
    DirectionalFocus(QWidget* view, const Clock& clock);
    ~DirectionalFocus() override;

    // The widget focus would move to from `from` in direction, or null.
    [[nodiscard]] QWidget* neighbour(const QWidget* from, FocusDirection direction) const;
    // Moves focus from the window's focused widget; true when it moved.
    bool move(FocusDirection direction);
    // Activates the focused control; true when it was one that can be activated.
    bool activateFocused();

    [[nodiscard]] KeyRepeat& keyRepeat() { return *_repeat; }
    [[nodiscard]] static bool isTextField(const QWidget* widget);

Q_SIGNALS:
    // After every move made by an arrow key (the test hook for held keys).
    void moved(QWidget* from, QWidget* to);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QWidget* focused() const;
    [[nodiscard]] QRect globalRect(const QWidget* widget) const;

    QPointer<QWidget> _view;
    std::unique_ptr<KeyRepeat> _repeat;
};

}  // namespace glaze
