/*
 * Builds an alert box from labelled buttons, shows it over a widget's window and returns the
 * chosen button's result as a string. If no button starts with the focus, the box takes it and an
 * event filter turns its key presses into a dismissal or a move to a button.
 */
#include "app/menu/filter_questions.h"

#include "app/widgets/alert_box.h"
#include "app/widgets/dialogs.h"
#include "glaze/ui/keys.h"

#include <QKeyEvent>
#include <QPushButton>

namespace korvid::menu {

namespace {

// Keys of a question that holds the focus itself: Back dismisses it, arrows reach its buttons.
class UnfocusedKeys final : public QObject {
public:
    explicit UnfocusedKeys(widgets::AlertBox* box) : QObject(box), _box(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The button count is checked first because the code below asks for button 0 and for the
        // last one, which would be -1 in an empty box.
        if (watched != _box || event->type() != QEvent::KeyPress || _box->buttonCount() == 0)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (glaze::isBackKey(*key, _box)) {
            // An invalid QVariant becomes an empty string in askFilterQuestion().
            _box->answer(QVariant());
            return true;
        }
        switch (key->key()) {
            case Qt::Key_Right:
            case Qt::Key_Down:
            case Qt::Key_Tab:
                _box->button(0)->setFocus(Qt::TabFocusReason);
                return true;
            case Qt::Key_Left:
            case Qt::Key_Up:
                _box->button(_box->buttonCount() - 1)->setFocus(Qt::BacktabFocusReason);
                return true;
            default:
                return false;
        }
    }

private:
    widgets::AlertBox* _box;
};

}  // namespace

QCoro::Task<QString> askFilterQuestion(QWidget* context, QString title, QString text,
                                       std::vector<QuestionButton> buttons, int focusedButton)
{
    std::vector<widgets::AlertBox::Button> choices;
    for (const QuestionButton& button : buttons)
        choices.push_back({button.label, button.result});
    auto* box = new widgets::AlertBox(title, text, nullptr, std::move(choices), focusedButton);
    box->setObjectName(QStringLiteral("FilterQuestion"));
    box->setLook(glaze::ThemeElement::QuestionAlert);
    // The choices were added in the same order, so index i means the same button in both lists.
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (buttons[i].colour.isValid())
            box->setButtonColour(static_cast<int>(i), buttons[i].colour);
    }
    if (focusedButton < 0) {
        box->setFocusPolicy(Qt::StrongFocus);
        // The filter is a child of the box and is deleted along with it.
        box->installEventFilter(new UnfocusedKeys(box));
    }
    const QVariant answer = co_await widgets::showAlertBox(context, box, true);
    co_return answer.toString();
}

}  // namespace korvid::menu
