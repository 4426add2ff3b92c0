#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace glaze {
class FolderBudget;
}

namespace korvid::vod_proxy {

// The proxy's settings, fixed when it starts.
struct ProxyConfig {
    QString cacheRoot;                         // "<cache folder>/vod_cache", mode 0700
    qint64 maxCacheBytes = 536'870'912;        // disk budget of the cache root
    qint64 readAheadWindowBytes = 33'554'432;  // fetched ahead of a reader in the background
    qint64 assumedBytesPerSecond = 524'288;    // a media's assumed byte rate (seconds <-> bytes)
    qint64 tailBudgetBytes = 524'288;          // the end of an MP4 file kept apart
    int priorityPoolSize = 6;                  // downloads a player waits for
    int backgroundPoolSize = 2;                // read-ahead
    int firstChunkTimeoutMs = 120'000;         // a request's wait for its first bytes
    int totalLengthWaitMs = 8'000;             // an open-ended request's wait for the file's length
    quint16 listenPort = 0;                    // 0: the system picks a free port
    // The process's budget of cacheRoot, shared with the other windows' proxies; none: the proxy keeps its own.
    std::shared_ptr<glaze::FolderBudget> budget;
};

// Where the proxy's log lines go. Called from the proxy's thread and its handler threads, so it must be thread-safe;
// the lines hold no origin address.
using ProxyLog = std::function<void(const QString& line)>;

}  // namespace korvid::vod_proxy
