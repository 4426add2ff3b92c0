#include "app/menu/menu_dialogs.h"

#include "app/foundation/globals.h"
#include "app/widgets/alert_box.h"
#include "app/widgets/dialogs.h"

#include <QPushButton>

namespace korvid::menu {

QCoro::Task<bool> confirmWithDangerButton(QWidget* context, QString title, QString message, QString confirmLabel)
{
    auto* box = new widgets::AlertBox(title, message, nullptr,
                                      {{QStringLiteral("Cancel"), QVariant(false)}, {confirmLabel, QVariant(true)}}, 1);
    box->setObjectName(QStringLiteral("MenuConfirmation"));
    box->setStyleSheet(
        QStringLiteral("QFrame#MenuConfirmation { background: rgba(0, 0, 0, 222); }"
                       "QFrame#MenuConfirmation QLabel { color: #e0e0e0; }"));
    box->button(1)->setStyleSheet(QStringLiteral("color: #f44336;"));
    const QVariant answer = co_await widgets::showAlertBox(context, box, true);
    co_return answer.isValid() && answer.toBool();
}

QCoro::Task<> aboutPop(QWidget* context)
{
    const QString text = QStringLiteral("\nBuild Time ") + buildTime() + u'\n' + glazeVersion();
    auto* box = new widgets::AlertBox(QStringLiteral("About App"), text, nullptr, {{QStringLiteral("OK"), true}}, 0);
    box->setObjectName(QStringLiteral("AboutDialog"));
    box->setStyleSheet(
        QStringLiteral("QFrame#AboutDialog { background: white; } QFrame#AboutDialog QLabel { color: black; }"));
    co_await widgets::showAlertBox(context, box, true);
}

}  // namespace korvid::menu
