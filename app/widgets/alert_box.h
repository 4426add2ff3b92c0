#pragma once

#include "glaze/ui/theme.h"

#include <QFrame>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace korvid::widgets {

// The body of a modal alert: a title, an optional message, an optional content widget (a text field) and a row of
// buttons. Left and Right move between the buttons, Up and Down between the content and the buttons, an OK key
// answers the focused button. Answering pops the alert's dialog route with the button's result. GUI thread.
class AlertBox : public QFrame {
    Q_OBJECT
public:
    struct Button {
        QString label;
        QVariant result;
        std::function<QVariant()> currentResult = {};  // when set, asked at the moment of answering instead
    };

    // focusedButton: the button focused when the alert shows, unless the content takes focus (-1).
    AlertBox(const QString& title, const QString& message, QWidget* content, std::vector<Button> buttons,
             int focusedButton, QWidget* parent = nullptr);

    [[nodiscard]] QPushButton* button(int index) const { return _buttons.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] int buttonCount() const { return static_cast<int>(_buttons.size()); }
    [[nodiscard]] QWidget* content() const { return _content; }
    // Paints the alert's box and texts in the theme's look of an alert kind (QuestionAlert, ConfirmAlert,
    // InfoAlert); without one it has the theme's dialog look. Its buttons show focus in the dialog buttons' look.
    void setLook(glaze::ThemeElement element);
    // Gives one button's label its own colour (a danger or choice colour of the theme).
    void setButtonColour(int index, const QColor& colour);
    // Pops this alert's route with result (nothing happens when it is not shown as a route).
    void answer(const QVariant& result);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKey(QObject* watched, int key);
    void focusInitial();
    void applyLook();

    QWidget* _content = nullptr;
    std::vector<QPushButton*> _buttons;
    std::vector<QColor> _buttonColours;  // invalid: the look's text colour
    int _focusedButton = 0;
    std::optional<glaze::ThemeElement> _look;
};

}  // namespace korvid::widgets
