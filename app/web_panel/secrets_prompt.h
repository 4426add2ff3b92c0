#pragma once

#include <QCoroTask>

class QWidget;

namespace glaze {
class Clock;
}

namespace korvid::web_panel {

// How long an import waits for the user on the TV before it keeps the current secrets.
inline constexpr int kSecretsPromptMs = 60'000;

// Asks on the TV, over context's window, whether an imported file may replace the web access password and the Plex
// sign-in: "Keep current" (focused) or "Replace". True only for "Replace"; a back key, no answer within 60 s on the
// window's clock, or a window without a navigator keep the current ones. GUI thread.
QCoro::Task<bool> askToReplaceSecrets(QWidget* context, const glaze::Clock& clock);

}  // namespace korvid::web_panel
