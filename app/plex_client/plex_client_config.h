#pragma once

// The plex_client room holds the Plex client and service: the HTTP client of the account service and media
// servers, the server and library records, sign-in and home users, live TV and recording, the app's Plex service and
// the registry of linked servers. Qt Core/Network only; it reaches its window through PlexContext (plex_context.h).

#include <QString>
#include <QUrl>

namespace korvid::plex {

// The values of the Plex interface that are configuration, not code: set at build time (CMake cache variables
// KORVID_PLEX_ACCOUNT_SERVICE, KORVID_PLEX_LINK_PAGE, KORVID_PLEX_RELAY_SUFFIX, KORVID_PLEX_LIBRARY_IDENTIFIER);
// tests point the account service at their stand-in.
struct PlexClientConfig {
    QUrl accountService;        // base address of the account service (scheme, host, port)
    QString linkPage;           // where the user enters a PIN when the PIN reply names no page
    QString relaySuffix;        // host suffix of the service's relay connections, without the leading point
    QString libraryIdentifier;  // the media server's library identifier, sent with scrobble and timeline reports

    // The values the build was configured with.
    static PlexClientConfig fromBuild();

    bool operator==(const PlexClientConfig&) const = default;
};

}  // namespace korvid::plex
