#pragma once

#include <chrono>
#include <cstddef>

namespace korvid::web {

// What one connection to the web server may hold. Silent connections must never hold every worker, so the pool
// is larger than the cap and a connection past the cap is closed at once instead of waiting in line.
struct ConnectionLimits {
    int connections = 64;  // open at once, over every bound address
    // Open at once from one client address: well below the whole, so one device cannot take every place. A page
    // opens up to six together; a few phones behind one router share an address.
    int connectionsPerAddress = 16;
    int workers = 72;
    std::chrono::seconds timeout{5};        // each read and write, and the wait for the next request
    std::chrono::seconds headDeadline{10};  // a request head arrives whole within this, however it trickles
    std::size_t headBytes = 8 * 1024;
};

}  // namespace korvid::web
