#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class SSLServer;
}

namespace korvid::peers {

// A local HTTPS stand-in of the error-report endpoint on 127.0.0.1: POST "/error.php" is recorded and answered
// 200 "ok". Its certificate is made for the run (self-signed for 127.0.0.1 by the openssl tool) in `folder`, so a
// test can trust exactly this server. Handlers run on the server's threads; the log is guarded by a mutex.
class ReportEndpoint {
public:
    explicit ReportEndpoint(const std::string& folder);
    ~ReportEndpoint();
    ReportEndpoint(const ReportEndpoint&) = delete;
    ReportEndpoint& operator=(const ReportEndpoint&) = delete;

    // Starts serving; returns "https://127.0.0.1:<port>". Throws std::runtime_error when it cannot.
    std::string start();
    std::string certificatePath() const { return _folder + "/cert.pem"; }

    struct Post {
        std::string path;
        std::string contentType;
        std::string body;
    };
    std::vector<Post> posts() const;

private:
    std::string _folder;
    std::unique_ptr<httplib::SSLServer> _server;
    std::thread _thread;
    mutable std::mutex _mutex;
    std::vector<Post> _posts;
};

}  // namespace korvid::peers
