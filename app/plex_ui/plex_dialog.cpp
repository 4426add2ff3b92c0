/*
 * Builds the common frame of the Plex dialogs and handles its closing. The constructor stacks an
 * optional title, a body column and a button row; callers then fill the last two through addText,
 * body and addButton. A back key and finish both end in finishRouteOf, which looks up the route
 * holding the widget and removes it with the result, unless a back action has replaced that
 * default. Focus is placed once, on the first show, so the buttons should exist by then.
 */
#include "app/plex_ui/plex_dialog.h"

#include "app/widgets/dark_controls.h"
#include "app/widgets/plain_label.h"
#include "glaze/ui/focus_scope.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid::plex_ui {

PlexDialog::PlexDialog(const QString& title, QWidget* parent) : QFrame(parent)
{
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    setMinimumWidth(420);
    setFocusPolicy(Qt::StrongFocus);
    glaze::focus_scope::mark(this);
    glaze::Theme::of(this).apply(this, glaze::ThemeElement::Dialog);
    widgets::paintDarkControls(this);
    auto* column = new QVBoxLayout(this);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(this);
        heading->setTextFormat(Qt::PlainText);
        heading->setText(title);
        heading->setObjectName(QStringLiteral("PlexDialogTitle"));
        glaze::Theme::of(this).apply(heading, glaze::ThemeElement::Title);
        column->addWidget(heading);
    }
    // The inner layouts are made without a parent; addLayout hands them to the column, which then
    // owns them.
    _body = new QVBoxLayout;
    column->addLayout(_body);
    _buttons = new QHBoxLayout;
    // The stretch goes in before any button, so buttons gather at the far end in the order they
    // are added.
    _buttons->addStretch(1);
    column->addLayout(_buttons);
}

QPushButton* PlexDialog::addButton(const QString& label, const QString& objectName, std::function<void()> onClick)
{
    auto* button = new QPushButton(label, this);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, std::move(onClick));
    _buttons->addWidget(button);
    return button;
}

QLabel* PlexDialog::addText(const QString& text, const QString& objectName)
{
    QLabel* label = widgets::plainLabel(text, this, {.element = glaze::ThemeElement::Text, .objectName = objectName});
    _body->addWidget(label);
    return label;
}

QLabel* plainLabel(const QString& text, const QString& objectName, glaze::ThemeElement element, QWidget* parent)
{
    return widgets::plainLabel(text, parent, {.element = element, .wrap = false, .objectName = objectName});
}

void finishRouteOf(QWidget* widget, const QVariant& result)
{
    if (glaze::Navigator* navigator = glaze::Navigator::of(widget)) {
        if (glaze::Route* route = navigator->routeOf(widget))
            navigator->removeRoute(route, result);
    }
}

void PlexDialog::finish(const QVariant& result)
{
    finishRouteOf(this, result);
}

void PlexDialog::keyPressEvent(QKeyEvent* event)
{
    // Returning without calling the base class leaves the event accepted, so the parent does not
    // act on the same key too. With a back action set, the dialog stays open unless that action
    // closes it.
    if (glaze::isBackKey(*event, focusWidget())) {
        if (_back)
            _back();
        else
            finish();
        return;
    }
    QFrame::keyPressEvent(event);
}

void PlexDialog::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    if (_focused)
        return;
    // Set before the search, so showing the dialog again keeps the focus where the user left it.
    _focused = true;
    // The first enabled control takes focus, so keys work at once.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        if (button->isEnabled() && button->focusPolicy() != Qt::NoFocus) {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

}  // namespace korvid::plex_ui
