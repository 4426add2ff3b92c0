#pragma once

#include "host/player/engine_log_bursts.h"

#include <QString>

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct libvlc_instance_t;
struct vlc_log_t;

namespace korvid::host {

// Log levels as the host numbers them (libVLC's own scale runs the other way).
enum class VlcLogLevel { Error = 0, Warning = 1, Information = 2, Debug = 3 };

// Receives the engine's log lines. Called on libVLC's threads: implementations must be thread-safe and quick.
class VlcLogSink {
public:
    virtual ~VlcLogSink() = default;
    // Lines above this level are not delivered.
    [[nodiscard]] virtual VlcLogLevel level() const = 0;
    virtual void log(VlcLogLevel level, const QString& module, const QString& message) = 0;
};

// Writes the engine's lines to standard output, credentials masked, with the emitting module's name; a burst of one
// line is folded into one line with its count.
class VlcConsoleLogSink final : public VlcLogSink {
public:
    using MonotonicMs = std::function<std::int64_t()>;
    // Bursts are measured on monotonicMs: by default the steady clock, since the sink serves every window's player
    // and may outlive the window whose player made it.
    explicit VlcConsoleLogSink(VlcLogLevel level, MonotonicMs monotonicMs = steadyClockMs)
        : _level(level), _monotonicMs(std::move(monotonicMs))
    {
    }
    // A sink replaced by a new player's writes the counts of its bursts still going.
    ~VlcConsoleLogSink() override;
    [[nodiscard]] VlcLogLevel level() const override { return _level; }
    void log(VlcLogLevel level, const QString& module, const QString& message) override;

private:
    [[nodiscard]] static std::int64_t steadyClockMs();

    const VlcLogLevel _level;
    const MonotonicMs _monotonicMs;
    std::mutex _burstsMutex;  // log() runs on several engine threads at once
    EngineLogBursts _bursts;
};

// The one libVLC instance of the process: every player of every window is created on it, so its HTTP user
// agent and its log sinks are shared and the last writer wins. All methods are thread-safe.
class VlcEngine {
public:
    using SinkList = std::vector<std::shared_ptr<VlcLogSink>>;

    // Made on first use and kept until the process ends (libVLC's module bank is costly to load twice).
    static VlcEngine& instance();

    [[nodiscard]] libvlc_instance_t* handle() const { return _instance; }
    void setUserAgent(const QString& applicationName, const QString& httpUserAgent);
    [[nodiscard]] SinkList logSinks() const;
    void setLogSinks(SinkList sinks);
    // A sink that gets every line besides the list: replacing the list (each new player does) leaves it in place.
    void setLogIntake(std::shared_ptr<VlcLogSink> intake);

private:
    VlcEngine();
    ~VlcEngine();
    static void onLog(void* data, int level, const vlc_log_t* context, const char* format, va_list args);

    libvlc_instance_t* _instance = nullptr;
    // Guards _sinks and _intake: replaced on the GUI thread, read on libVLC's threads.
    mutable std::mutex _sinksMutex;
    SinkList _sinks;
    std::shared_ptr<VlcLogSink> _intake;
};

}  // namespace korvid::host
