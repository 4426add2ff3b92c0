#pragma once

#include <QString>

namespace korvid {
class Logger;
}

namespace korvid::util {

inline constexpr int kShortToastMs = 3000;
inline constexpr int kLongToastMs = 5000;

// Logs "showToastShort: <message>" / "showToastLong: <message>" and asks the logger's toast sink (the window's
// toast layer) for a 3 s / 5 s toast at the bottom centre. Never fails towards the caller: without a toast layer,
// or when it refuses, the toast is suppressed and that is logged. GUI thread only.
void showToastShort(const Logger& logger, const QString& message);
void showToastLong(const Logger& logger, const QString& message);
// The same for `durationMs`, logged as "showToast: <message>".
void showToastFor(const Logger& logger, const QString& message, int durationMs);

}  // namespace korvid::util
