#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvid::peers {

struct TunerDiscoverOptions {
    std::uint32_t deviceId = 0x1050ABCD;
    // How the reply to a discover request is spoilt, if at all.
    enum class Reply { Whole, BadCrc, OtherType, None } reply = Reply::Whole;
};

// A stand-in of a tuner's discover port on 127.0.0.1: every datagram is recorded, and one that is a discover
// request gets the discover reply (type 3) with the device type and id. Served from its own thread.
class TunerDiscoverPeer {
public:
    explicit TunerDiscoverPeer(TunerDiscoverOptions options = {});
    ~TunerDiscoverPeer();
    TunerDiscoverPeer(const TunerDiscoverPeer&) = delete;
    TunerDiscoverPeer& operator=(const TunerDiscoverPeer&) = delete;

    // Binds a UDP port of 127.0.0.1 and serves; returns the port.
    int start();
    void stop();

    // Every datagram received, as its bytes, and the port each came from.
    std::vector<std::string> datagrams() const;
    std::vector<int> senderPorts() const;

private:
    void serve();

    TunerDiscoverOptions _options;
    int _fd = -1;
    int _wakeFds[2] = {-1, -1};
    std::thread _thread;
    mutable std::mutex _mutex;
    std::vector<std::string> _datagrams;
    std::vector<int> _senderPorts;
};

}  // namespace korvid::peers
