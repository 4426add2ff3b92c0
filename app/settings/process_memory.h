#pragma once

#include <QString>

#include <optional>

namespace korvid::settings {

// The process's resident set size in bytes, from /proc/self/statm; none when it cannot be read.
std::optional<qint64> residentBytes();
// "<n>.<d> MB" (bytes / 1,048,576), or "N/A".
QString formatMemory(std::optional<qint64> bytes);

}  // namespace korvid::settings
