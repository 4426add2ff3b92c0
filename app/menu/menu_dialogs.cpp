/*
 * Shows two alert boxes over the caller's window and suspends the calling coroutine until the box
 * has closed. The confirmation turns the chosen button's QVariant into a bool, while the about box
 * has no result.
 */
#include "app/menu/menu_dialogs.h"

#include "app/foundation/globals.h"
#include "app/widgets/alert_box.h"
#include "app/widgets/dialogs.h"
#include "glaze/ui/theme.h"

namespace korvid::menu {

QCoro::Task<bool> confirmWithDangerButton(QWidget* context, QString title, QString message, QString confirmLabel)
{
    // A button's QVariant is its answer: false at index 0, true at index 1, the index that
    // setButtonColour below uses too.
    auto* box = new widgets::AlertBox(title, message, nullptr,
                                      {{QStringLiteral("Cancel"), QVariant(false)}, {confirmLabel, QVariant(true)}}, 1);
    box->setObjectName(QStringLiteral("MenuConfirmation"));
    box->setLook(glaze::ThemeElement::ConfirmAlert);
    box->setButtonColour(1, glaze::Theme::of(context).colours().danger);
    const QVariant answer = co_await widgets::showAlertBox(context, box, true);
    // An answer that holds no value counts as a refusal.
    co_return answer.isValid() && answer.toBool();
}

QCoro::Task<> aboutPop(QWidget* context)
{
    const QString text = QStringLiteral("\nBuild Time ") + buildTime() + u'\n' + glazeVersion();
    auto* box = new widgets::AlertBox(QStringLiteral("About App"), text, nullptr, {{QStringLiteral("OK"), true}}, 0);
    box->setObjectName(QStringLiteral("AboutDialog"));
    box->setLook(glaze::ThemeElement::InfoAlert);
    co_await widgets::showAlertBox(context, box, true);
}

}  // namespace korvid::menu
