/*
 * Updates the stored value before emitting changed(), so a listener that reads the state sees the
 * new one.
 */
#include "app/shell/startup_loading_state.h"

namespace korvid::shell {

void StartupLoadingState::setMessage(const QString& message)
{
    _message = message;
    Q_EMIT changed();
}

void StartupLoadingState::complete()
{
    _isComplete = true;
    Q_EMIT changed();
}

}  // namespace korvid::shell
