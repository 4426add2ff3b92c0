#pragma once

#include "app/widgets/two_button_prompt.h"

#include <functional>

namespace korvid {
class Logger;
}

namespace korvid::shell {

// The "Are you sure?" dialog that ends the app. Focus starts on "No", so the safe answer is the default; Left
// and Right choose, Enter/Select/Space answer the chosen button, Back answers No. Yes runs the exit. It closes
// itself through `close` with the answer. GUI thread only.
class ImprovedExitDialog : public widgets::TwoButtonPrompt {
    Q_OBJECT
public:
    ImprovedExitDialog(const Logger& logger, std::function<void(bool yes)> close, std::function<void()> performAppExit,
                       QWidget* parent = nullptr);

    [[nodiscard]] int selectedIndex() const { return chosen(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void onAnswer(int index, bool byBack) override;

private:
    void handleYesAction();
    void handleNoAction();

    const Logger& _logger;
    std::function<void(bool)> _close;
    std::function<void()> _performAppExit;
};

}  // namespace korvid::shell
