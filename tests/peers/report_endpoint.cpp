/*
 * Runs a TLS server that logs the posts made to one path, under a key and certificate generated at
 * construction. The constructor prepares both files and the handler, start() binds a free port and
 * launches the listening thread, and the destructor stops the server and then joins that thread.
 */
#include "report_endpoint.h"

#include <httplib.h>

#include <cstdlib>
#include <stdexcept>

namespace korvid::peers {

ReportEndpoint::ReportEndpoint(const std::string& folder) : _folder(folder)
{
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        _folder + "/key.pem' -out '" + _folder + "/cert.pem' 2>/dev/null";
    // The call blocks until openssl exits, so both files are complete before the server loads them
    // below.
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("openssl could not make a certificate");
    _server = std::make_unique<httplib::SSLServer>((_folder + "/cert.pem").c_str(), (_folder + "/key.pem").c_str());
    _server->Post("/error.php", [this](const httplib::Request& request, httplib::Response& response) {
        {
            const std::lock_guard lock(_mutex);
            _posts.push_back(Post{request.path, request.get_header_value("Content-Type"), request.body});
        }
        response.set_content("ok", "text/plain");
    });
}

ReportEndpoint::~ReportEndpoint()
{
    _server->stop();
    if (_thread.joinable())
        _thread.join();
}

std::string ReportEndpoint::start()
{
    const int port = _server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error("could not bind 127.0.0.1");
    // The port is bound before this thread starts, so the address can be returned without waiting
    // for it.
    _thread = std::thread([this] { _server->listen_after_bind(); });
    return "https://127.0.0.1:" + std::to_string(port);
}

std::vector<ReportEndpoint::Post> ReportEndpoint::posts() const
{
    const std::lock_guard lock(_mutex);
    return _posts;
}

}  // namespace korvid::peers
