#pragma once

// The widgets room holds the screen parts many screens share: dialogs, alerts, prompt buttons, the header bar and the
// image parts.

#include <QString>

#include <QCoroTask>

#include <optional>

#include <QVariant>

class QWidget;

namespace korvid {
class Logger;
}

namespace korvid::widgets {

class AlertBox;

// The modal dialogs of the forms, shown over the window of `context` through its navigator. Every call completes
// when the dialog closes; a caller that owns widgets re-checks them after awaiting. GUI thread only.

// Shows box as a dialog route over context's window; its answer, or an invalid value when it was dismissed (a back
// key, a click outside when barrierDismissible) or the window has no navigator (box is deleted then).
QCoro::Task<QVariant> showAlertBox(QWidget* context, AlertBox* box, bool barrierDismissible);

// "No" (focused first) and "Yes"; true only for "Yes" (logged "onWillPopConfirm: true, exiting."), false when
// dismissed.
QCoro::Task<bool> onWillPopConfirm(QWidget* context, const Logger& logger, QString title, QString message);

// "Are you sure?": "Cancel" (focused first) or "OK"; none when dismissed by a click outside.
QCoro::Task<std::optional<QString>> showAlertDialog(QWidget* context);

// A one-line text field (focused, hint shown while empty, input hidden as "•" when obscure) with "CANCEL" (the
// initial value) and "OK" (the text); Return in the field submits it. A back key with the text unchanged closes
// with the initial value; after changes it asks "Discard changes?" first. The text is never logged: forms type
// addresses with credentials here. The empty text when the dialog closed without a value.
QCoro::Task<QString> openTextDialog(QWidget* context, const Logger& logger, QString title, QString hint,
                                    QString initialValue, bool obscure);

}  // namespace korvid::widgets
