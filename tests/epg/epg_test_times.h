#pragma once

#include <QtGlobal>

namespace korvid::test {

// The fixed "now" of the guide tests: 2024-01-01 11:00:00 UTC.
inline constexpr qint64 kGuideNowMs = 1'704'106'800'000;
inline constexpr qint64 kGuideNow = kGuideNowMs / 1000;

// Spans of the guide's times, which are in seconds.
inline constexpr qint64 kMinute = 60;
inline constexpr qint64 kHour = 3600;
inline constexpr qint64 kDay = 86400;

}  // namespace korvid::test
