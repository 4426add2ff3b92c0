#include "tests/peers/stand_in_server.h"

#include "app/web_server/guarded_server.h"

namespace korvid::peers {

std::unique_ptr<web::GuardedServer> makeStandInServer()
{
    web::ConnectionLimits limits;
    // Room for every connection a test's clients open together (players, the network manager, a browser).
    limits.connections = 48;
    limits.workers = 56;
    limits.connectionsPerAddress = limits.connections;  // every client is on loopback
    // Request heads carry long addresses and tokens; the stand-ins defend against nothing.
    limits.headBytes = 64 * 1024;
    return std::make_unique<web::GuardedServer>(limits, std::make_shared<web::OpenConnections>());
}

}  // namespace korvid::peers
