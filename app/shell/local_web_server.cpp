/*
 * Wraps a real web server and counts each start request before passing it on, while the running
 * state and the port are read straight from the wrapped server.
 */
#include "app/shell/local_web_server.h"

#include "app/web_server/web_server.h"

namespace korvid::shell {

RecordingLocalWebServer::RecordingLocalWebServer(Globals& globals)
    : _server(std::make_unique<web::WebServer>(globals, web::WebServer::Options{.findLanAddresses = [] {
                                                   // The server's address lookup is replaced by one
                                                   // that finds no addresses.
                                                   return QStringList();
                                               }}))
{
}

RecordingLocalWebServer::~RecordingLocalWebServer() = default;

bool RecordingLocalWebServer::isRunning() const
{
    return _server->isRunning();
}

QCoro::Task<> RecordingLocalWebServer::start()
{
    ++_starts;
    _server->start();
    co_return;
}

int RecordingLocalWebServer::port() const
{
    return _server->port();
}

}  // namespace korvid::shell
