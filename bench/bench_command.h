#pragma once

#include <QStringList>

#include <functional>
#include <optional>

namespace korvid::bench {

// A subcommand: gets its own arguments (after the subcommand's name) and returns the process exit code.
using Command = std::function<int(const QStringList& arguments)>;

struct CommandRegistration {
    CommandRegistration(const char* name, const char* usage, Command command);
};

// The closing line every subcommand prints: items=<n> seconds=<s> mb_per_s=<x> [warm_mb_per_s=<w>] peak_rss_mb=<m>.
// Fields left empty are left out.
struct Result {
    std::optional<long long> items;
    std::optional<double> seconds;
    std::optional<double> mbPerSecond;
    bool withPeakRss = true;
    std::optional<double> warmMbPerSecond = std::nullopt;
};
void printResult(const Result& result);

// The value after `name` in the arguments ("--history 500"), else `fallback`.
QString optionValue(const QStringList& arguments, const QString& name, const QString& fallback);
// A count option of at least `minimum` (else `fallback`); none, with `usage` printed, when it is not such a number.
std::optional<int> countOption(const QStringList& arguments, const QString& name, int fallback, int minimum,
                               const char* usage);
// The number after `name` in the arguments ("--channels 5000"), else `fallback`.
inline int intArgument(const QStringList& arguments, const QString& name, int fallback)
{
    return optionValue(arguments, name, QString::number(fallback)).toInt();
}

// Peak resident set size of this process in MiB (VmHWM).
double peakRssMb();
// CPU seconds (user + system) used by this process so far.
double processCpuSeconds();

}  // namespace korvid::bench

// Registers a subcommand; put one in each bench/<name>.cpp.
#define KORVID_BENCH_COMMAND(name, usage, function) \
    static const ::korvid::bench::CommandRegistration korvidBenchRegistration_##function(name, usage, function)
