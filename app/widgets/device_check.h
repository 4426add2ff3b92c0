#pragma once

#include <QString>

#include <QCoroTask>

namespace glaze {
class MethodChannel;
}

namespace korvid {

class Logger;

namespace util {

// The host's operating-system text, asked with "checkOS" ({"a": "b"}) on the window's player channel. Never
// fails for an answer: an error or an answer without a text gives the empty text and the line
// "exception: <error>". Our host has no such call, so here it is always empty. GUI thread.
QCoro::Task<QString> checkOs(glaze::MethodChannel& channel, const Logger& log);

// Whether the device has a usable menu button: only devices whose system text names "Amazon" or "AFTN" (the
// remote-controlled sticks) do. Logs "Device running on: <text>". GUI thread.
QCoro::Task<bool> hasUsableHamburgerButton(glaze::MethodChannel& channel, const Logger& log);

}  // namespace util
}  // namespace korvid
