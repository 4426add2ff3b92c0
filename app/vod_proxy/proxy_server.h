#pragma once

#include "app/vod_proxy/mp4_media.h"
#include "app/vod_proxy/proxy_config.h"
#include "app/vod_proxy/range_request.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace korvid::vod_proxy {

class HlsMedia;
class ProxyCore;
struct HlsReply;

// The loopback HTTP server in front of a ProxyCore. Handler threads stream bytes from the chunk files with the
// socket's back-pressure and ask the core (on its own thread) for every decision; they never touch its state.
class ProxyServer {
public:
    explicit ProxyServer(ProxyCore& core, ProxyLog log);
    ~ProxyServer();
    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;

    // Binds 127.0.0.1 (never another address) on port (0: any free one) and serves. False when binding fails.
    bool start(quint16 port);
    // From now on handlers get no answers from the core: they end their requests. Call before the core goes.
    void detachCore();
    // Stops accepting and joins the server (after detachCore, so that no handler still waits).
    void stop();
    [[nodiscard]] int port() const { return _port; }

    // Handler threads: the player's parallel ranges plus those waiting for a chunk.
    static constexpr int kHandlerThreads = 16;

private:
    void serveMp4(const httplib::Request& request, httplib::Response& response);
    // The HLS view of an MP4 media: its playlist and its byte-slice segments.
    void serveMp4Hls(const httplib::Request& request, httplib::Response& response);
    // Asks the MP4 media for a plan of the range; none when the id has no MP4 media.
    std::optional<Mp4Plan> planMp4(const QString& mediaId, std::optional<RangeBounds> range);
    // Streams a planned range from the chunk files; a failure after the headers closes the connection.
    void streamPlan(httplib::Response& response, const QString& mediaId, const Mp4Plan& plan, const char* contentType);
    // Asks the HLS media named by the path's second segment and answers what it decides.
    void serveHls(
        const httplib::Request& request, httplib::Response& response,
        std::function<void(HlsMedia&, const QString& localBase, const QString& mediaId, std::function<void(HlsReply)>)>
            work);

    // The core as handler threads may reach it: null once detached. Posting a call happens under the lock, so
    // the core cannot go away between the check and the post.
    struct Gate {
        std::mutex mutex;
        ProxyCore* core = nullptr;
    };
    ProxyLog _log;
    std::shared_ptr<Gate> _gate;
    std::unique_ptr<httplib::Server> _server;
    std::thread _thread;
    int _port = -1;
};

}  // namespace korvid::vod_proxy
