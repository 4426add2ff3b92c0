#pragma once

#include "glaze/guarded_task.h"

#include <QCoroTask>

#include <exception>
#include <utility>

namespace korvid::test {

// What a window's work did once the window's scope ended: touched the window after its wait, reported a failure,
// and whether its coroutine frame is gone.
struct Trace {
    bool touched = false;
    bool failed = false;
    bool frameGone = false;
};

// Lives in a coroutine's frame and says when the frame goes.
struct FrameWitness {
    bool& gone;
    ~FrameWitness() { gone = true; }
};

// Starts `task` guarded; a failure it reports is noted in `trace`.
inline void startTraced(QCoro::Task<> task, Trace& trace)
{
    glaze::startGuarded(std::move(task), [&trace](const QString&, std::exception_ptr) { trace.failed = true; });
}

}  // namespace korvid::test
