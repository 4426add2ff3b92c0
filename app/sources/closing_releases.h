#pragma once

#include <QByteArray>
#include <QHostAddress>

#include <mutex>
#include <thread>
#include <vector>

namespace korvid::homerun {

// Frees the tuners of closing windows. A closing window cannot wait on its clock, and must not hold its GUI thread
// while a device answers (or never does): each freeing is a short blocking exchange on a thread of its own, and
// the process waits for those still under way before it exits. Any thread.
class ClosingReleases {
public:
    static ClosingReleases& process();
    ~ClosingReleases();

    // Sends packets to the device's control port and waits a moment for the device's replies to them.
    void start(const QHostAddress& device, quint16 port, QByteArray packets, int replies);
    // Returns once every freeing started so far has ended.
    void waitForAll();

private:
    std::mutex _mutex;
    std::vector<std::thread> _running;
};

}  // namespace korvid::homerun
