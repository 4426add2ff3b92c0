#pragma once

#include "rtp_sender.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace korvid::peers {

struct TunerControlOptions {
    int tuners = 2;
    std::set<int> busy;  // tuners locked by another client
    // Status requests of a tuned tuner answered without signal before seq and bps turn positive; -1: never.
    int statusPollsBeforeSignal = 2;
    bool firstTargetNone = false;  // the first get "target" after a set answers "none"
    bool splitReplies = false;     // every reply goes out in three pieces
    bool badCrc = false;           // every reply carries a wrong CRC
    // A tuner whose target is set to "rtp://127.0.0.1:<port>" streams the test pattern there (RtpSender) until its
    // target or lock is set to "none".
    bool sendRtp = false;
};

// One control request as the stand-in read it.
struct TunerControlRequest {
    bool set = false;
    int tuner = -1;
    std::string variable;
    std::string value;
    std::optional<std::uint32_t> lockKey;

    bool operator==(const TunerControlRequest&) const = default;
};

// A stand-in of a tuner's control port on 127.0.0.1: per tuner a lock key, channel, program, status and target.
// A set under a key other than the tuner's lock is refused with an "ERROR" name; setting "lockkey" to "none" with
// the right key unlocks. Every request gets exactly one reply. Served from its own thread.
class TunerControlPeer {
public:
    explicit TunerControlPeer(TunerControlOptions options = {});
    ~TunerControlPeer();
    TunerControlPeer(const TunerControlPeer&) = delete;
    TunerControlPeer& operator=(const TunerControlPeer&) = delete;

    // Binds 127.0.0.1 on a free port and serves; returns the port.
    int start();
    void stop();
    int port() const { return _port; }

    std::vector<TunerControlRequest> requests() const;
    // The tuner's lock key, none while it is free (another client's busy lock reads as 1).
    std::optional<std::uint32_t> lockOf(int tuner) const;
    std::string targetOf(int tuner) const;
    int connectionsClosed() const { return _closed; }
    // While held, the stand-in reads nothing from its clients (as a device that is slow to answer).
    void hold(bool held);
    // How many RTP streams the tuners have started so far.
    int rtpStreamsStarted() const;

private:
    struct Tuner {
        std::optional<std::uint32_t> lock;
        std::string channel = "none";
        std::string program = "none";
        std::string target = "none";
        int statusPolls = 0;
        bool targetAnswered = false;
    };
    void serve();
    // Starts or stops the tuner's RTP stream after its target or lock changed.
    void updateStream(int tuner);
    std::string answer(int fd, std::string& pending);
    std::string reply(const TunerControlRequest& request);

    TunerControlOptions _options;
    int _listenFd = -1;
    int _port = 0;
    int _wakeFds[2] = {-1, -1};
    std::thread _thread;
    mutable std::mutex _mutex;
    std::vector<Tuner> _state;
    std::vector<TunerControlRequest> _log;
    std::atomic<int> _closed{0};
    std::condition_variable _holdChanged;
    bool _held = false;
    bool _stopping = false;
    std::map<int, std::unique_ptr<RtpSender>> _streams;  // by tuner
    int _streamsStarted = 0;
};

// The control packet with the given type and payload, framed with its length and CRC (the stand-in's own).
std::string tunerPacket(std::uint16_t type, const std::string& payload);

}  // namespace korvid::peers
