/*
 * Serves in-memory bodies over TLS from a table that can change while the server runs. A single
 * catch-all GET handler counts the request, copies the matching entry and answers from that copy,
 * so it meets set() and the count readers only at the mutex. start() binds before it starts the
 * listening thread, and the destructor stops the server before joining that thread.
 */
#include "image_host.h"

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace korvid::peers {

ImageHost::ImageHost(const std::string& folder) : _folder(folder)
{
    // The folder must already exist, as openssl does not create it. -nodes leaves the key without
    // a passphrase, so the server can load it unattended.
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        _folder + "/key.pem' -out '" + _folder + "/cert.pem' 2>/dev/null";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("openssl could not make a certificate");
    _server = std::make_unique<httplib::SSLServer>((_folder + "/cert.pem").c_str(), (_folder + "/key.pem").c_str());
    _server->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        // The 404 stands unless the lookup finds an entry. A path without one is counted all the
        // same.
        Resource resource{{}, {}, 404};
        {
            // The lock ends with this block, before the delay, so a slow resource holds up neither
            // set() nor other requests.
            const std::lock_guard lock(_mutex);
            ++_counts[request.path];
            const auto found = _resources.find(request.path);
            if (found != _resources.end())
                resource = found->second;
        }
        if (resource.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(resource.delayMs));
        response.status = resource.status;
        if (!resource.body.empty())
            response.set_content(resource.body, resource.contentType);
    });
}

ImageHost::~ImageHost()
{
    _server->stop();
    if (_thread.joinable())
        _thread.join();
}

std::string ImageHost::start()
{
    const int port = _server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error("could not bind 127.0.0.1");
    _thread = std::thread([this] { _server->listen_after_bind(); });
    // A stop() that comes before the server loop runs would be missed and the join would hang.
    while (!_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return "https://127.0.0.1:" + std::to_string(port);
}

void ImageHost::set(const std::string& path, std::string body, std::string contentType, int status, int delayMs)
{
    const std::lock_guard lock(_mutex);
    // Setting a path again replaces its whole entry but leaves its request count alone.
    _resources[path] = Resource{std::move(body), std::move(contentType), status, delayMs};
}

std::size_t ImageHost::requestCount(const std::string& path) const
{
    const std::lock_guard lock(_mutex);
    const auto found = _counts.find(path);
    return found == _counts.end() ? 0 : found->second;
}

std::size_t ImageHost::totalRequests() const
{
    const std::lock_guard lock(_mutex);
    std::size_t total = 0;
    for (const auto& [path, count] : _counts)
        total += count;
    return total;
}

}  // namespace korvid::peers
