/*
 * Shows a two-button question and turns the choice, or the lack of one, into a yes or no.
 */
#include "app/web_panel/secrets_prompt.h"

#include "app/widgets/alert_box.h"
#include "app/widgets/dialogs.h"
#include "glaze/clock.h"

#include <QPointer>

namespace korvid::web_panel {

QCoro::Task<bool> askToReplaceSecrets(QWidget* context, const glaze::Clock& clock)
{
    auto* box = new widgets::AlertBox(
        QStringLiteral("Replace the web access password and Plex sign-in from the imported file?"), {}, nullptr,
        {{QStringLiteral("Keep current"), false}, {QStringLiteral("Replace"), true}}, 0);
    box->setObjectName(QStringLiteral("ReplaceSecretsPrompt"));
    box->setLook(glaze::ThemeElement::QuestionAlert);
    // The user may answer and the box be gone before the time is up, so the timer holds a pointer
    // that turns null with it.
    const QPointer<widgets::AlertBox> shown(box);
    clock.singleShot(kSecretsPromptMs, box, [shown] {
        if (shown)
            shown->answer(false);
    });
    const QVariant answer = co_await widgets::showAlertBox(context, box, false);
    // An invalid answer means no button was chosen and counts as keeping the current secrets.
    co_return answer.isValid() && answer.toBool();
}

}  // namespace korvid::web_panel
