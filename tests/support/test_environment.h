#pragma once

#include <QString>

#include <QCoroTask>

#include <functional>

namespace korvid::test {

// The fresh folder that XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME and HOME point into for this test run.
QString sandboxRoot();

// A preferences file path in the sandbox that no other window of this test run uses.
QString uniquePreferencesPath();

// Runs the Qt event loop until done() is true or timeoutMs of real time pass; true when done() became true.
// For waiting on real sockets and threads; virtual time is advanced with glaze::VirtualClock::advance instead.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// Runs a coroutine to completion on the event loop (for tests only: it spins a local loop).
template <typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 30000);
void runTask(QCoro::Task<> task, int timeoutMs = 30000);

}  // namespace korvid::test

#include "tests/support/run_task.inl"
