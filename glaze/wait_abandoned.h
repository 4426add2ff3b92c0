#pragma once

namespace glaze {

// Thrown into a coroutine whose wait can no longer end normally: its clock was stopped, or the other end of its
// method call went away. It unwinds the waiting coroutines, each running to its end and freeing its frame, up to
// their guarded starter, which drops it. Deliberately not a std::exception: a handler for ordinary failures must
// not take it for one and go on working for an owner that is gone.
struct WaitAbandoned {};

}  // namespace glaze
