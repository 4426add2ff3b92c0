#pragma once

#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>

namespace glaze {

// Where a window sends the failures of work nobody awaits: the error's text and the exception itself (for
// callers that classify it by type). GUI thread.
using ErrorSink = std::function<void(const QString& text, std::exception_ptr error)>;

// Starts task without awaiting it. Whatever it throws, now or after any later co_await, goes to sink on the
// thread the task resumes on and never escapes into the event loop; the task runs to its end even though
// nobody holds it. An empty sink drops the error; WaitAbandoned (the owner went away) is dropped too.
void startGuarded(QCoro::Task<> task, ErrorSink sink);

// The text of an exception: what() for standard exceptions, "Unknown error" otherwise. WaitAbandoned has no text:
// it is thrown on, so that a handler for any failure that asks for its text unwinds too instead of reporting, for
// a window that is gone, that its work failed.
[[nodiscard]] QString describeException(const std::exception_ptr& error);

}  // namespace glaze
