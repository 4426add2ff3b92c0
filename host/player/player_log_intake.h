#pragma once

#include "host/player/engine_log_bursts.h"
#include "host/player/repeated_engine_errors.h"
#include "host/player/vlc_engine.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace glaze {
class Clock;
}

namespace korvid::host {

// The engine's log messages for the host, for every player of the process. Decoders report some messages for
// every frame, from up to four players at once, so everything that leads nowhere is decided on the engine's
// thread: known noise is dropped, frequent decoder messages and repeated errors are counted and summarised at most
// every 10 s (by the receiving window's clock), a burst of one warning is folded into one line with its count,
// information and debug messages are dropped. Only lines to write and errors cross to the GUI thread, to the newest
// receiver still registered.
//
// Threads: log() on libVLC's threads; addReceiver()/removeReceiver() on the GUI thread; a receiver runs on its
// context's thread.
class PlayerLogIntake final : public VlcLogSink {
public:
    using Receiver = std::function<void(const std::vector<PlayerLogDelivery>&)>;
    static constexpr std::int64_t kAggregateIntervalMs = RepeatedEngineErrors::kIntervalMs;

    PlayerLogIntake() = default;

    // The process's intake, installed in the engine on first use; making a player never detaches it.
    static PlayerLogIntake& shared();

    [[nodiscard]] VlcLogLevel level() const override { return VlcLogLevel::Debug; }
    void log(VlcLogLevel level, const QString& module, const QString& message) override;

    // The receiver gets deliveries on context's thread until removeReceiver(), which the owner must call before
    // context or clock goes. The summary interval is measured on clock. Returns the receiver id for removeReceiver().
    int addReceiver(QObject* context, const glaze::Clock& clock, Receiver receiver);
    // After it returns, nothing more is handed to that receiver.
    void removeReceiver(int receiverId);

    // The message is known noise.
    [[nodiscard]] static bool shouldFilterMessage(const QString& message);
    // The aggregation key of a frequent message, or none.
    [[nodiscard]] static std::optional<QString> getMessageKey(const QString& message);
    // How often work was handed to a GUI thread so far.
    [[nodiscard]] std::uint64_t handOverCount() const { return _handOvers.load(); }

private:
    struct Registered {
        int receiverId;
        QObject* context;
        const glaze::Clock* clock;
        std::shared_ptr<Receiver> receiver;
    };
    // Caller holds _mutex.
    void handOver(const Registered& to, std::vector<PlayerLogDelivery> deliveries);
    void handleAggregatedMessage(const QString& key, const Registered& to);
    [[nodiscard]] static std::vector<PlayerLogDelivery> warningLines(const QStringList& lines);
    [[nodiscard]] std::vector<PlayerLogDelivery> flushAggregatedLogs();

    std::mutex _mutex;  // guards everything below
    std::vector<Registered> _receivers;
    int _nextReceiverId = 1;
    std::map<QString, int> _logMessageCounts;
    std::optional<std::int64_t> _lastLogAggregateMs;
    RepeatedEngineErrors _errors;
    EngineLogBursts _warnings;
    std::atomic<std::uint64_t> _handOvers{0};
};

}  // namespace korvid::host
