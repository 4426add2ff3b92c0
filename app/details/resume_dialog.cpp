/*
 * Asks whether to resume at a given position or start over. The dialog holds the keyboard focus
 * itself and moves a chosen mark between its two buttons; clicks and keys both end in answer(),
 * which emits the signal. Closing the dialog is left to whoever listens.
 */
#include "app/details/resume_dialog.h"

#include "app/widgets/plain_label.h"
#include "app/widgets/prompt_button.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvid::details {

namespace {

}  // namespace

ResumeDialog::ResumeDialog(const QString& positionText, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ResumeDialog"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(widgets::plainLabel(QStringLiteral("Resume playback?"), this, glaze::ThemeElement::Title));
    column->addWidget(widgets::plainLabel(QStringLiteral("Resume at %1 or start from the beginning?").arg(positionText),
                                          this, glaze::ThemeElement::Text));
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    _resume = new widgets::PromptButton(QStringLiteral("Resume"), glaze::ThemeElement::AcceptButton, this);
    _resume->setObjectName(QStringLiteral("Resume"));
    _startOver = new widgets::PromptButton(QStringLiteral("Start Over"), glaze::ThemeElement::DeclineButton, this);
    _startOver->setObjectName(QStringLiteral("StartOver"));
    for (widgets::PromptButton* button : {_resume, _startOver}) {
        // The dialog keeps the keys: the buttons are chosen, not focused.
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(button);
    }
    row->addStretch(1);
    column->addLayout(row);
    connect(_resume, &QPushButton::clicked, this, [this] { answer(true); });
    connect(_startOver, &QPushButton::clicked, this, [this] { answer(false); });
    // Needs both buttons to exist, as choose() always sets the two together.
    choose(true);
    setFixedWidth(460);
}

bool ResumeDialog::resumeChosen() const
{
    // The choice lives in the buttons alone; choose() marks exactly one of them, so reading one is
    // enough.
    return _resume->isChosen();
}

void ResumeDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

void ResumeDialog::choose(bool resume)
{
    _resume->setChosen(resume);
    _startOver->setChosen(!resume);
}

void ResumeDialog::answer(bool resume)
{
    // A second click or key press can arrive before the listener has removed the dialog; it must
    // not emit again.
    if (_answered)
        return;
    _answered = true;
    Q_EMIT answered(resume);
}

void ResumeDialog::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // The key that opened the dialog may still be held down when the focus moves here. Its repeats
    // are swallowed, so holding OK cannot answer the question unread.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    if (glaze::isBackKey(key)) {
        answer(true);
    } else if (glaze::isActivateKey(key)) {
        answer(resumeChosen());
    } else if ((key == Qt::Key_Left || key == Qt::Key_Up) && !resumeChosen()) {
        choose(true);
    } else if ((key == Qt::Key_Right || key == Qt::Key_Down) && resumeChosen()) {
        choose(false);
    } else if (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down) {
        // Already at that end: the dialog keeps the key so the page below never sees it.
        event->accept();
    } else {
        // An ignored key event goes on to the parent widget.
        event->ignore();
    }
}

void ResumeDialog::paintEvent(QPaintEvent*)
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    theme.paintBox(painter, rect(), theme.look(glaze::ThemeElement::Dialog));
}

}  // namespace korvid::details
