#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

namespace korvid::host {

// Bursts of one engine line. While a channel starts, libVLC writes some lines every few milliseconds, each with a
// new figure in it ("playback way too early (-61334): playing silence"); written one by one they would bury the log.
// A line is written when it first comes. Lines that read the same but for their figures, each within kQuietMs of
// the one before, are counted instead; once the burst has gone quiet for kQuietMs, the next line of any kind brings
// one line with the last of them and the count ("... (repeated 37 times)"). A burst that never goes quiet gives its
// count at least every kLongestMs. Lines that differ come through, each once.
// Not thread-safe. Times are milliseconds of one monotonic clock.
class EngineLogBursts {
public:
    static constexpr std::int64_t kQuietMs = 1'000;
    static constexpr std::int64_t kLongestMs = 10'000;

    // What to write for `line` at nowMs, in order: the counts of the bursts that have ended, then `line` unless it
    // repeats one still going.
    [[nodiscard]] QStringList add(const QString& line, std::int64_t nowMs);
    // The counts of the bursts that have ended by nowMs; they are forgotten.
    [[nodiscard]] QStringList endQuiet(std::int64_t nowMs);
    // The counts of every burst, ended or not, for a log that stops here; they are forgotten.
    [[nodiscard]] QStringList endAll();

private:
    struct Burst {
        QString last;
        int repeats = 0;  // since the line or count last written
        std::int64_t lastSeenMs = 0;
        std::int64_t countedSinceMs = 0;
    };
    [[nodiscard]] static QString countLine(const Burst& burst);
    // The counts of the bursts `ended` picks; they are forgotten.
    template <typename Ended>
    [[nodiscard]] QStringList endWhere(Ended ended);

    std::map<QString, Burst> _bursts;  // by the line with its figures masked
};

}  // namespace korvid::host
