#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid {

class Logger;

// One sample of the process's resident set size, in bytes (0 when it could not be read).
struct MemorySnapshot {
    std::int64_t residentBytes = 0;

    // "MemorySnapshot(RSS: <MiB>MB, Heap: 0.0/0.0MB)"
    QString toString() const;
    bool operator==(const MemorySnapshot&) const = default;
};

enum class MemoryTrend { increasing, decreasing, stable };

// "MemoryTrend.increasing", ...
QString memoryTrendText(MemoryTrend trend);

// The resident set size of this process from /proc/self/statm; throws std::runtime_error when unreadable.
std::int64_t readResidentSetSize();

// Samples the process's resident memory every 30 s, keeps the last 20 samples and calls the registered
// low-memory and critical-memory callbacks when a threshold is crossed or memory grows fast.
//
// All windows share one process, so there is one sampler (process()); each window registers its callbacks with
// an owner object of its own, and a callback goes away with its owner. Everything runs on the thread that made
// the monitor (the GUI thread); its timer fires there too.
class MemoryMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kCriticalBytes = 524'288'000;  // 500 MiB
    static constexpr std::int64_t kHighBytes = 314'572'800;      // 300 MiB
    static constexpr int kSampleIntervalMs = 30'000;
    static constexpr std::size_t kMaxSamples = 20;

    // Gives the resident size in bytes, or throws.
    using Reader = std::function<std::int64_t()>;
    using Callback = std::function<void()>;

    MemoryMonitor(const glaze::Clock& clock, const Logger& logger, Reader reader = readResidentSetSize);
    ~MemoryMonitor() override;

    // The process's one sampler (real clock, its own log), made on first use on the GUI thread.
    static MemoryMonitor& process();

    // Starts the 30 s sampling and checks once at once; a second call does nothing. Sampling never stops.
    void startMonitoring();
    bool monitoring() const { return _monitoring; }

    // Appends a callback that runs while `owner` lives. A callback that throws is reported on `errorLog` (the
    // owning window's log, which toasts) and the others still run.
    void registerLowMemoryCallback(QObject* owner, Callback callback, const Logger* errorLog = nullptr);
    void registerCriticalMemoryCallback(QObject* owner, Callback callback, const Logger* errorLog = nullptr);

    MemorySnapshot getCurrentMemoryUsage() const;
    MemoryTrend getMemoryTrend() const;
    const std::deque<MemorySnapshot>& samples() const { return _samples; }

private:
    struct Registration {
        QPointer<QObject> owner;
        Callback callback;
        const Logger* errorLog = nullptr;
    };

    void checkMemoryUsage();
    void runLowMemoryActions();
    void runCriticalActions();
    void runCallbacks(const std::vector<Registration>& list, const QString& errorPrefix);
    void addRegistration(std::vector<Registration>& list, QObject* owner, Callback callback, const Logger* errorLog);

    const glaze::Clock& _clock;
    const Logger& _logger;
    Reader _reader;
    bool _monitoring = false;
    std::unique_ptr<glaze::Timer> _timer;
    std::deque<MemorySnapshot> _samples;  // oldest first
    std::vector<Registration> _lowCallbacks;
    std::vector<Registration> _criticalCallbacks;
};

}  // namespace korvid
