#pragma once

#include "glaze/ui/focus_scope.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace korvid::widgets {

// A focusable row of a small choice dialog: the icon (when given) and the title, white, bold while focused, on
// a half-transparent blue while focused. Select, Enter, keypad Enter, Space and the game button A run
// onSelected; Down and Up move focus to the next or previous control of the enclosing focus scope and are
// consumed only when focus moved. A click runs onSelected too. GUI thread only.
class FocusableDialogOption : public QWidget, public glaze::Activatable {
    Q_OBJECT
public:
    FocusableDialogOption(QString title, QString icon, std::function<void()> onSelected, bool autofocus,
                          QWidget* parent = nullptr);

    [[nodiscard]] const QString& title() const { return _title; }
    [[nodiscard]] bool autofocus() const { return _autofocus; }
    void activate() override;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Moves focus to the next (or previous) focusable control inside the enclosing scope; true when it moved.
    bool moveFocus(bool forward);

    QString _title;
    QString _icon;
    std::function<void()> _onSelected;
    bool _autofocus;
};

}  // namespace korvid::widgets
