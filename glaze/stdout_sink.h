#pragma once

#include <QString>

namespace glaze {

// Writes one whole line (a newline is added) to standard output. Thread-safe: lines from the GUI thread, the
// workers and the player's threads never interleave. Flushed at once: the log is read live from the console.
void printLine(const QString& line);

}  // namespace glaze
