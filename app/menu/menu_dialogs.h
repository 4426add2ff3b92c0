#pragma once

#include <QString>

#include <QCoroTask>

class QWidget;

namespace korvid::menu {

// The menu's confirmations over context's window: near-black, "Cancel" and a red confirming button that has the
// initial focus. True only when the confirming button was chosen; Back or a click outside closes it with false.
QCoro::Task<bool> confirmWithDangerButton(QWidget* context, QString title, QString message, QString confirmLabel);

// "About App": an empty line, "Build Time <build time>" and the UI toolkit's version, with one focused "OK".
// Completes when the dialog has closed (OK, Back or a click outside).
QCoro::Task<> aboutPop(QWidget* context);

}  // namespace korvid::menu
