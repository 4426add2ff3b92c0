#include "app/widgets/dialogs.h"

#include "app/foundation/log/logger.h"
#include "app/widgets/alert_box.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace korvid::widgets {

QCoro::Task<QVariant> showAlertBox(QWidget* context, AlertBox* box, bool barrierDismissible)
{
    glaze::Navigator* navigator = glaze::Navigator::of(context);
    if (!navigator) {
        delete box;
        co_return QVariant();
    }
    glaze::DialogOptions options;
    options.barrierDismissible = barrierDismissible;
    glaze::Route* route = navigator->pushDialogRoute(box, options);
    // The navigator's own wait, not the route's finished() signal: that signal reaches a coroutine through a queued
    // call, which is dropped with the route when the window goes first, and the waiting frames would never end.
    // The navigator resumes its waiters at once, also with a null result when it goes away itself.
    auto result = glaze::Navigator::result(route);
    co_return co_await std::move(result);
}

namespace {

// Watches the text dialog's keys: a back key (Backspace edits the field) closes at once while the text is
// unchanged, else after the user confirms discarding the changes. The key is consumed either way.
class BackKeyGuard : public QObject {
public:
    BackKeyGuard(AlertBox* box, QLineEdit* field, const Logger& logger, QString initialValue)
        : QObject(box), _box(box), _field(field), _logger(logger), _initial(std::move(initialValue))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!glaze::isBackKey(*key, qobject_cast<const QWidget*>(watched)))
            return false;
        if (_field->text() == _initial) {
            _box->answer(_initial);
        } else {
            // While the confirmation is up it has the focus, so keys of this dialog cannot ask twice.
            glaze::startGuarded(confirmDiscard(), {});
        }
        return true;
    }

private:
    QCoro::Task<> confirmDiscard()
    {
        QPointer<AlertBox> box = _box;
        const bool discard =
            co_await onWillPopConfirm(_box, _logger, QStringLiteral("Discard changes?"),
                                      QStringLiteral("You have unsaved changes. Are you sure you want to exit?"));
        // The guard is the dialog's child: with the dialog alive, so is _initial.
        if (discard && box)
            box->answer(_initial);
    }

    AlertBox* _box;
    QLineEdit* _field;
    const Logger& _logger;
    QString _initial;
};

}  // namespace

QCoro::Task<bool> onWillPopConfirm(QWidget* context, const Logger& logger, QString title, QString message)
{
    auto* box = new AlertBox(title, message, nullptr,
                             {{QStringLiteral("No"), QVariant(false)}, {QStringLiteral("Yes"), QVariant(true)}}, 0);
    const QVariant answer = co_await showAlertBox(context, box, true);
    const bool yes = answer.isValid() && answer.toBool();
    // The logger belongs to the window, which may be gone after the wait: only a "Yes" came from a live window.
    if (yes)
        logger.logI(QStringLiteral("onWillPopConfirm: true, exiting."));
    co_return yes;
}

QCoro::Task<std::optional<QString>> showAlertDialog(QWidget* context)
{
    auto* box = new AlertBox(
        QStringLiteral("Are you sure?"), QStringLiteral("Are you sure you want to delete this item?"), nullptr,
        {{QStringLiteral("Cancel"), QStringLiteral("Cancel")}, {QStringLiteral("OK"), QStringLiteral("OK")}}, 0);
    const QVariant answer = co_await showAlertBox(context, box, true);
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}

QCoro::Task<QString> openTextDialog(QWidget* context, const Logger& logger, QString title, QString hint,
                                    QString initialValue, bool obscure)
{
    auto* field = new QLineEdit(initialValue);
    field->setPlaceholderText(hint);
    if (obscure)
        field->setEchoMode(QLineEdit::Password);
    auto* box = new AlertBox(title, QString(), field,
                             {{QStringLiteral("CANCEL"), initialValue},
                              {QStringLiteral("OK"), QVariant(),
                               [field] {
                                   return QVariant(field->text());
                               }}},
                             -1);
    QObject::connect(field, &QLineEdit::returnPressed, box, [box, field] { box->answer(field->text()); });
    auto* guard = new BackKeyGuard(box, field, logger, initialValue);
    field->installEventFilter(guard);
    for (int i = 0; i < box->buttonCount(); ++i)
        box->button(i)->installEventFilter(guard);
    // The barrier does not close it: leaving goes through the back-key test above.
    const QVariant answer = co_await showAlertBox(context, box, false);
    co_return answer.isValid() ? answer.toString() : QString();
}

}  // namespace korvid::widgets
