/*
 * Shows a themed page with its name centred as the title, and turns key presses into a pop of the
 * navigator or a run of the optional action.
 */
#include "app/shell/stand_in_page.h"

#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvid::shell {

StandInPage::StandInPage(const QString& name, QWidget* parent) : QWidget(parent)
{
    setObjectName(name);
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(name, this);
    glaze::Theme::of(this).apply(title, glaze::ThemeElement::Title);
    column->addWidget(title, 0, Qt::AlignCenter);
}

void StandInPage::keyPressEvent(QKeyEvent* event)
{
    // Back is consumed even when no navigator is found, so it never reaches the action or the
    // parent.
    if (glaze::isBackKey(*event, this)) {
        if (glaze::Navigator* navigator = glaze::Navigator::of(this))
            navigator->pop();
        return;
    }
    // Auto-repeat is left out so that holding the key down runs the action once.
    if (_action && glaze::isActivateKey(event->key()) && !event->isAutoRepeat()) {
        _action();
        return;
    }
    event->ignore();
}

void StandInPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const glaze::Theme& theme = glaze::Theme::of(this);
    theme.paintBox(painter, rect(), theme.look(glaze::ThemeElement::Page));
}

}  // namespace korvid::shell
