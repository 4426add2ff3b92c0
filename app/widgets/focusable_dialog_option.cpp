/*
 * Shows one choice as a painted row and turns an activate key, a mouse release or a direct
 * activate() call into a run of the callback it was given. Arrow keys go to moveFocus(), which
 * lists the controls of the enclosing focus scope anew on each press, so rows need no links to one
 * another. Keys the row has no use for are ignored and travel on to the parent widget.
 */
#include "app/widgets/focusable_dialog_option.h"

#include "glaze/ui/keys.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QPainter>

namespace korvid::widgets {

namespace {

bool takesKeyboardFocus(const QWidget* widget, const QWidget* scope)
{
    // isVisibleTo() asks whether the widget would show once the scope does, so it also works
    // before the scope is on screen. A widget with a focus proxy hands its focus on, so it is no
    // stop of its own.
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && widget->isVisibleTo(scope) &&
           !widget->focusProxy();
}

}  // namespace

FocusableDialogOption::FocusableDialogOption(QString title, QString icon, std::function<void()> onSelected,
                                             bool autofocus, QWidget* parent)
    : QWidget(parent),
      _title(std::move(title)),
      _icon(std::move(icon)),
      _onSelected(std::move(onSelected)),
      _autofocus(autofocus)
{
    setObjectName(QStringLiteral("FocusableDialogOption"));
    setFocusPolicy(Qt::StrongFocus);
    // The title is painted, not held by a label, so assistive tools can read it only from here.
    setAccessibleName(_title);
}

QSize FocusableDialogOption::sizeHint() const
{
    const glaze::ElementLook& look = glaze::Theme::of(this).look(glaze::ThemeElement::ListRow);
    const QFontMetrics metrics(look.font);
    return {metrics.horizontalAdvance(_icon + QStringLiteral("  ") + _title) + look.padding.left() +
                look.padding.right() + 16,
            metrics.height() + look.padding.top() + look.padding.bottom() + 16};
}

void FocusableDialogOption::activate()
{
    if (_onSelected)
        _onSelected();
}

void FocusableDialogOption::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const glaze::Theme& theme = glaze::Theme::of(this);
    const bool focused = hasFocus();
    if (focused)
        painter.fillRect(rect(), theme.colours().highlight);
    QFont font = theme.look(glaze::ThemeElement::ListRow).font;
    font.setBold(focused);
    painter.setFont(font);
    painter.setPen(theme.colours().onSurface);
    const QString text = _icon.isEmpty() ? _title : _icon + QStringLiteral("  ") + _title;
    painter.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
}

void FocusableDialogOption::keyPressEvent(QKeyEvent* event)
{
    if (glaze::isActivateKey(event->key(), glaze::SpaceKey::Activates)) {
        activate();
        return;
    }
    switch (event->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
            // At either end of the scope the arrow is not consumed: it falls through to ignore()
            // and a parent may use it.
            if (moveFocus(event->key() == Qt::Key_Down))
                return;
            break;
        default:
            break;
    }
    event->ignore();
}

void FocusableDialogOption::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the row and released outside it selects nothing.
    if (rect().contains(event->position().toPoint()))
        activate();
}

void FocusableDialogOption::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void FocusableDialogOption::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

bool FocusableDialogOption::moveFocus(bool forward)
{
    QWidget* scope = glaze::focus_scope::enclosing(this);
    if (!scope)
        scope = window();
    QList<QWidget*> controls;
    // This order is that of the object tree, not of the focus chain that scopeControls() walks, so
    // the order in which controls are created matters.
    for (QWidget* widget : scope->findChildren<QWidget*>()) {
        if (takesKeyboardFocus(widget, scope))
            controls << widget;
    }
    const qsizetype at = controls.indexOf(this);
    const qsizetype next = at + (forward ? 1 : -1);
    // With three rows and a button, Down on the third row goes from 2 to 3, the button; Down there
    // gives 4 and fails. The test of `at` matters too: from -1, Down would otherwise land on 0.
    if (at < 0 || next < 0 || next >= controls.size())
        return false;
    controls[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

}  // namespace korvid::widgets
