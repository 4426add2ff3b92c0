#pragma once

#include "app/web_server/connection_limits.h"

#include <httplib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

namespace korvid::web {

// One accepted socket as cpp-httplib reads and writes it, with the limits its own socket stream lacks: each
// request head must arrive whole before its deadline and under its size, so a client trickling bytes cannot hold
// a worker for long. A read past either limit fails, which ends the connection.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(int socket, const ConnectionLimits& limits);

    // Waits up to the limits' time-out for the next request (buffered bytes count), giving up early once
    // `stopping` says so, and at once after a head broke its limits (what follows it cannot be told apart).
    bool awaitRequest(const std::function<bool()>& stopping);

    // The next bytes read belong to a new request head: its deadline starts now.
    void beginRequest();

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return _socket; }

private:
    static constexpr std::chrono::milliseconds kStopCheck{100};

    int _socket;
    ConnectionLimits _limits;
    std::array<char, 4096> _buffer{};
    std::size_t _offset = 0;
    std::size_t _size = 0;
    bool _inHead = false;
    bool _headBroken = false;
    std::chrono::steady_clock::time_point _headEnds;
    std::size_t _headRead = 0;
    std::uint32_t _lastFour = 0;  // the last four head bytes, to spot the blank line that ends it

    [[nodiscard]] bool hasBuffered() const { return _offset < _size; }
    [[nodiscard]] bool waitReadable(std::chrono::milliseconds wait) const;
    [[nodiscard]] std::chrono::milliseconds readWait() const;
    bool passHead(const char* bytes, std::size_t count);
};

}  // namespace korvid::web
