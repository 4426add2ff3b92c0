#pragma once

#include "tests/peers/plex_peers.h"

#include <QProcessEnvironment>

#include <string>

namespace korvid::test {

// The Plex stand-ins of the tests that link or use a Plex server: the account service, which lists the media
// server "Office" (id "server-1", one local address) and no home users, and that media server; both started.
struct PlexStandIns {
    // `serverToken`: the media server's own access token in the account's list; none when empty.
    explicit PlexStandIns(const std::string& serverToken = {});

    // korvid's environment `env` pointed at the account service.
    void pointAtAccountService(QProcessEnvironment& env) const;

    peers::PlexAccountService account;
    peers::PlexMediaServer media{"server-1"};
};

}  // namespace korvid::test
