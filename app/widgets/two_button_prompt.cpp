/*
 * Both buttons' clicks, focus changes and key presses, and the prompt's own keys, come down to two
 * calls: choose, which stores the index and has it drawn, and answer, which lets one result
 * through. The event filter passes a focused button's keys to the prompt's key handler, so there
 * is one set of key rules. addButtons must run before the prompt is shown, because showEvent
 * dereferences the chosen button.
 */
#include "app/widgets/two_button_prompt.h"

#include "app/widgets/prompt_button.h"
#include "glaze/ui/focus_scope.h"

#include <QBoxLayout>
#include <QKeyEvent>

namespace korvid::widgets {

TwoButtonPrompt::TwoButtonPrompt(Keys keys, QWidget* parent) : QWidget(parent), _keys(keys)
{
    glaze::focus_scope::mark(this);
}

void TwoButtonPrompt::addButtons(QPushButton* decline, QPushButton* accept, QBoxLayout* column)
{
    _buttons = {decline, accept};
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (int i = 0; i < 2; ++i) {
        QPushButton* button = _buttons[static_cast<std::size_t>(i)];
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, [this, i] { answer(i, false); });
        row->addWidget(button);
    }
    column->addLayout(row);
    choose(_keys.firstChoice);
}

void TwoButtonPrompt::showChoice(int index)
{
    for (int i = 0; i < 2; ++i) {
        // A button of another class is skipped here, so a prompt built with such buttons needs its
        // own showChoice to mark the choice.
        if (auto* button = dynamic_cast<PromptButton*>(_buttons[static_cast<std::size_t>(i)]))
            button->setChosen(i == index);
    }
}

void TwoButtonPrompt::choose(int index)
{
    _chosen = index;
    showChoice(index);
}

void TwoButtonPrompt::answer(int index, bool byBack)
{
    // The flag is set before onAnswer runs, so a click or key that arrives while onAnswer is still
    // working is dropped too.
    if (std::exchange(_answered, true))
        return;
    onAnswer(index, byBack);
}

void TwoButtonPrompt::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    button(_chosen)->setFocus(Qt::OtherFocusReason);
}

bool TwoButtonPrompt::eventFilter(QObject* watched, QEvent* event)
{
    for (int i = 0; i < 2; ++i) {
        if (watched != _buttons[static_cast<std::size_t>(i)])
            continue;
        if (event->type() == QEvent::FocusIn) {
            choose(i);
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // The accepted flag becomes the filter's result: a key the prompt took never reaches
            // the button, and one it left goes on to it.
            key->ignore();
            keyPressEvent(key);
            return key->isAccepted();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TwoButtonPrompt::keyPressEvent(QKeyEvent* event)
{
    // A held key does not answer twice.
    if (event->isAutoRepeat()) {
        event->setAccepted(_keys.holdsOtherKeys);
        return;
    }
    event->accept();
    if (glaze::isBackKey(*event, this)) {
        answer(0, true);
    } else if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        choose(event->key() == Qt::Key_Right ? 1 : 0);
        // If focus moves, its FocusIn comes back through eventFilter and calls choose with the
        // same index, which changes nothing.
        button(_chosen)->setFocus(Qt::OtherFocusReason);
    } else if (glaze::isActivateKey(event->key(), _keys.space)) {
        answer(_chosen, false);
    } else {
        event->setAccepted(_keys.holdsOtherKeys);
    }
}

}  // namespace korvid::widgets
