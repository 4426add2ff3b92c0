#pragma once

// What the proxy benches share: a loopback origin serving one file in ranges, and a reader that goes through the
// proxy in a player's 4 MiB windows.
#include "app/vod_proxy/vod_proxy_manager.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace korvid::bench {

inline constexpr qint64 kProxyReadWindow = 4 * 1024 * 1024;

// A loopback origin that answers ranges of one file from disk, and counts what it was asked.
class FileOrigin {
public:
    explicit FileOrigin(QString path);
    ~FileOrigin();
    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(_port) + "/file.mp4"; }
    [[nodiscard]] int requests() const { return _requests; }

private:
    QString _path;
    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    int _port = 0;
    std::atomic<int> _requests{0};
};

// Prepares the MP4 at url in the manager, serving the GUI thread's loop until it answers.
std::optional<vod_proxy::MediaDescriptor> prepareThroughProxy(vod_proxy::VodProxyManager& manager,
                                                              const std::string& url);

// Reads [0, size) through the proxy in 4 MiB windows; the GUI thread's loop runs meanwhile and its longest pause
// is kept in maxGapMs. Bytes read, or -1.
qint64 readThroughProxy(int port, const std::string& path, qint64 size, qint64& maxGapMs);

}  // namespace korvid::bench
