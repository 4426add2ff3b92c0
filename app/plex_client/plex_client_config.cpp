/*
 * Builds the configuration record from compile-time macros, matched to its fields by position, so
 * their order must follow the struct.
 */
#include "app/plex_client/plex_client_config.h"

namespace korvid::plex {

PlexClientConfig PlexClientConfig::fromBuild()
{
    return PlexClientConfig{QUrl(QStringLiteral(KORVID_PLEX_ACCOUNT_SERVICE)), QStringLiteral(KORVID_PLEX_LINK_PAGE),
                            QStringLiteral(KORVID_PLEX_RELAY_SUFFIX), QStringLiteral(KORVID_PLEX_LIBRARY_IDENTIFIER)};
}

}  // namespace korvid::plex
