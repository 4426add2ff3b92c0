#include "app/widgets/alert_box.h"

#include "app/widgets/dark_controls.h"
#include "app/widgets/prompt_button.h"

#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid::widgets {

AlertBox::AlertBox(const QString& title, const QString& message, QWidget* content, std::vector<Button> buttons,
                   int focusedButton, QWidget* parent)
    : QFrame(parent), _content(content), _focusedButton(focusedButton)
{
    setObjectName(QStringLiteral("alertBox"));
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    // Titles and messages quote source, channel and server names: shown as written, never as markup.
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    QFont titleFont = titleLabel->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    titleLabel->setFont(titleFont);
    layout->addWidget(titleLabel);
    if (!message.isEmpty()) {
        auto* messageLabel = new QLabel(message, this);
        messageLabel->setTextFormat(Qt::PlainText);
        messageLabel->setWordWrap(true);
        layout->addWidget(messageLabel);
    }
    if (_content) {
        _content->setParent(this);
        _content->installEventFilter(this);
        layout->addWidget(_content);
    }
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    for (Button& b : buttons) {
        auto* button = PromptButton::dialogButton(b.label, this);
        button->setAutoDefault(false);
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this,
                [this, result = b.result, current = b.currentResult] { answer(current ? current() : result); });
        _buttons.push_back(button);
        row->addWidget(button);
    }
    _buttonColours.resize(_buttons.size());
    layout->addLayout(row);
    applyLook();
}

void AlertBox::setLook(glaze::ThemeElement element)
{
    _look = element;
    applyLook();
}

// Again once shown: the alert is made before it joins the window whose theme it then takes. Without a kind of its
// own it is the theme's dark dialog box, never the desktop's light one.
void AlertBox::applyLook()
{
    const glaze::ElementLook& look = glaze::Theme::of(this).look(_look.value_or(glaze::ThemeElement::Dialog));
    paintControls(this, {.ground = look.background,
                         .text = look.foreground,
                         .buttonFace = look.background,
                         .buttonLabel = look.foreground});
    for (std::size_t i = 0; i < _buttons.size(); ++i) {
        if (auto* shown = dynamic_cast<PromptButton*>(_buttons[i]))
            shown->setTextColour(_buttonColours[i].isValid() ? _buttonColours[i] : look.foreground);
    }
}

void AlertBox::setButtonColour(int index, const QColor& colour)
{
    _buttonColours.at(static_cast<std::size_t>(index)) = colour;
    applyLook();
}

void AlertBox::answer(const QVariant& result)
{
    // Answered on the next turn of the event loop: an answer given while another dialog's result is being handed
    // out (a confirmation closing the dialog under it) must not pop a route inside that hand-out.
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            glaze::Navigator* navigator = glaze::Navigator::of(this);
            if (!navigator)
                return;
            if (glaze::Route* route = navigator->routeOf(this))
                navigator->removeRoute(route, result);
        },
        Qt::QueuedConnection);
}

void AlertBox::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    applyLook();
    focusInitial();
    // Again after the navigator has settled focus for the new route (it may hand focus back to the page first).
    QMetaObject::invokeMethod(this, &AlertBox::focusInitial, Qt::QueuedConnection);
}

void AlertBox::focusInitial()
{
    if (_focusedButton < 0 && _content) {
        _content->setFocus(Qt::OtherFocusReason);
    } else if (_focusedButton >= 0 && _focusedButton < buttonCount()) {
        button(_focusedButton)->setFocus(Qt::OtherFocusReason);
    }
}

bool AlertBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (auto* shown = dynamic_cast<PromptButton*>(watched))
            shown->setChosen(event->type() == QEvent::FocusIn);
    }
    if (event->type() == QEvent::KeyPress && handleKey(watched, static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QFrame::eventFilter(watched, event);
}

bool AlertBox::handleKey(QObject* watched, int key)
{
    const auto it = std::find(_buttons.begin(), _buttons.end(), watched);
    if (it == _buttons.end()) {
        if (watched == _content && glaze::isBackKey(key, glaze::isTextField(_content))) {
            answer(QVariant());
            return true;
        }
        // In the content: Down goes to the buttons.
        if (watched == _content && key == Qt::Key_Down && !_buttons.empty()) {
            _buttons.front()->setFocus(Qt::TabFocusReason);
            return true;
        }
        return false;
    }
    const int index = static_cast<int>(it - _buttons.begin());
    switch (key) {
        case Qt::Key_Left:
            if (index > 0)
                _buttons[static_cast<std::size_t>(index - 1)]->setFocus(Qt::BacktabFocusReason);
            return true;
        case Qt::Key_Right:
            if (index + 1 < buttonCount())
                _buttons[static_cast<std::size_t>(index + 1)]->setFocus(Qt::TabFocusReason);
            return true;
        case Qt::Key_Up:
            if (_content)
                _content->setFocus(Qt::BacktabFocusReason);
            return true;
        default:
            if (glaze::isActivateKey(key)) {
                _buttons[static_cast<std::size_t>(index)]->click();
                return true;
            }
            // A back key dismisses the alert, as a click outside it does.
            if (glaze::isBackKey(key)) {
                answer(QVariant());
                return true;
            }
            return false;
    }
}

}  // namespace korvid::widgets
