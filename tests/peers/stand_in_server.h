#pragma once

#include <memory>

namespace korvid::web {
class GuardedServer;
}  // namespace korvid::web

namespace korvid::peers {

// The HTTP server the stand-ins run: a kept-alive connection ends as soon as the server stops, where the library's
// own loop waits out the client's idle time (five seconds) first, so a test's tear-down never waits on a client.
std::unique_ptr<web::GuardedServer> makeStandInServer();

}  // namespace korvid::peers
