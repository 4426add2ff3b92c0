/*
 * Asks whether to exit and passes the answer on. The base class runs the focus and the keys and
 * hands the result to onAnswer, which sorts it into Back, Yes or No. Each way logs, then calls the
 * close function once; Yes goes on to run the exit function after that.
 */
#include "app/shell/exit_dialog.h"

#include "app/foundation/log/logger.h"
#include "app/widgets/prompt_button.h"
#include "glaze/ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvid::shell {

// firstChoice is an index in the order of addButtons below, so 0 starts on "No".
ImprovedExitDialog::ImprovedExitDialog(const Logger& logger, std::function<void(bool)> close,
                                       std::function<void()> performAppExit, QWidget* parent)
    : TwoButtonPrompt({.firstChoice = 0, .space = glaze::SpaceKey::Activates, .holdsOtherKeys = true}, parent),
      _logger(logger),
      _close(std::move(close)),
      _performAppExit(std::move(performAppExit))
{
    setObjectName(QStringLiteral("ImprovedExitDialog"));
    const glaze::Theme& theme = glaze::Theme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    auto* title = new QLabel(QStringLiteral("Are you sure?"), this);
    theme.apply(title, glaze::ThemeElement::Title);
    column->addWidget(title);
    auto* content = new QLabel(QStringLiteral("Do you want to exit?"), this);
    theme.apply(content, glaze::ThemeElement::Caption);
    column->addWidget(content);
    const auto textButton = [this](const QString& text, const QString& name) {
        auto* button = widgets::PromptButton::dialogButton(text, this);
        button->setObjectName(name);
        return button;
    };
    // The order matters: "No" becomes index 0 and "Yes" index 1, which onAnswer relies on.
    addButtons(textButton(QStringLiteral("No"), QStringLiteral("NoButtonFocus")),
               textButton(QStringLiteral("Yes"), QStringLiteral("YesButtonFocus")), column);
}

void ImprovedExitDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), glaze::Theme::of(this).colours().dialogScrim);
}

void ImprovedExitDialog::onAnswer(int index, bool byBack)
{
    // Back is tested before the index, so it closes with No even while "Yes" is the chosen button.
    if (byBack) {
        _logger.logI(QStringLiteral("Exit dialog: Escape/Back detected, closing with No"));
        _close(false);
    } else if (index == 1) {
        handleYesAction();
    } else {
        handleNoAction();
    }
}

void ImprovedExitDialog::handleYesAction()
{
    _logger.logI(QStringLiteral("Exit Dialog: Yes button activated"));
    // Closing the dialog deletes it: keep what runs afterwards.
    const std::function<void()> performAppExit = _performAppExit;
    // The dialog closes before the exit starts; from here on only the local copy may be used, no
    // member.
    _close(true);
    if (performAppExit)
        performAppExit();
}

void ImprovedExitDialog::handleNoAction()
{
    // Logged first, because closing deletes the dialog and the logger is reached through a member.
    _logger.logI(QStringLiteral("Exit Dialog: No button activated"));
    _close(false);
}

}  // namespace korvid::shell
