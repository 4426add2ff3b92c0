#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class SSLServer;
}

namespace korvid::peers {

// A local HTTPS stand-in of a poster and logo host on 127.0.0.1: answers each path set with its bytes (unknown
// paths 404) and counts the requests per path. Its certificate is made for the run (self-signed for 127.0.0.1 by
// the openssl tool) in `folder`, so a test can trust exactly this server. Handlers run on the server's threads;
// the table and counts are guarded by a mutex.
class ImageHost {
public:
    explicit ImageHost(const std::string& folder);
    ~ImageHost();
    ImageHost(const ImageHost&) = delete;
    ImageHost& operator=(const ImageHost&) = delete;

    // Starts serving; returns "https://127.0.0.1:<port>". Throws std::runtime_error when it cannot.
    std::string start();
    std::string certificatePath() const { return _folder + "/cert.pem"; }

    void set(const std::string& path, std::string body, std::string contentType = "image/png", int status = 200,
             int delayMs = 0);
    std::size_t requestCount(const std::string& path) const;
    std::size_t totalRequests() const;

private:
    struct Resource {
        std::string body;
        std::string contentType;
        int status = 200;
        int delayMs = 0;  // wait before answering
    };
    std::string _folder;
    std::unique_ptr<httplib::SSLServer> _server;
    std::thread _thread;
    mutable std::mutex _mutex;
    std::map<std::string, Resource> _resources;
    std::map<std::string, std::size_t> _counts;
};

}  // namespace korvid::peers
