#pragma once

#include <QObject>

#include <array>
#include <csignal>
#include <functional>

class QSocketNotifier;

namespace korvid::host {

// Turns SIGTERM, SIGINT and SIGHUP into `quit` on the GUI thread, so that a program asked to stop ends the way it
// ends when its last window closes: the windows close and the preferences store writes what is still pending
// (settings saved a moment earlier included), instead of the process dying mid-write. One per process: a signal
// handler can only reach process-wide state, here the write end of a socket pair.
class TerminationSignals final : public QObject {
public:
    explicit TerminationSignals(std::function<void()> quit, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void()> _quit;
    QSocketNotifier* _notifier = nullptr;
    std::array<struct sigaction, 3> _previous{};  // put back when this object goes
};

}  // namespace korvid::host
