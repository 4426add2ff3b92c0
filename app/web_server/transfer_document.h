#pragma once

#include "app/foundation/provider_details.h"
#include "app/foundation/records/json.h"
#include "app/foundation/settings.h"
#include "app/plex_client/plex_provider_entry.h"

#include <optional>
#include <vector>

namespace korvid {
class Globals;
}

namespace korvid::web {

// The export document: the whole configuration of this window (sources with their passwords, both filters, the
// sixteen settings, the linked Plex servers and the Plex sign-in token), which the import reads back here or on
// another installation.
Json exportDocument(Globals& globals, const std::vector<plex::PlexProviderEntry>& plexServers);

// An import, read and checked whole before anything changes.
struct ImportPlan {
    std::vector<ProviderDetails> sources;  // in the document's order, each under its own name
    std::optional<Json> hiddenCategories;  // the whole map, when the document has it
    std::optional<Json> hiddenChannels;
    AppSettings settings;  // the current settings with the document's readable ones applied
    bool hadSettings = false;
    std::optional<QString> plexToken;  // a non-empty token of the document
    // The document's Plex servers (its entries that are records), when there is at least one: they replace the
    // linked ones.
    std::optional<std::vector<plex::PlexProviderEntry>> plexServers;
};

// Reads an export document; throws TypeError or FormatError naming the first record, filter or section that cannot
// be read. A setting of the wrong kind (webServerPort "7000"), or a web password the settings field would refuse,
// is skipped, as the settings screen skips it.
ImportPlan readImport(const Json& document, const AppSettings& current);

// Whether two lists link the same Plex servers with the same records, in whatever order; entries without an id
// count for nothing, as the registry keeps none.
bool sameServers(const std::vector<plex::PlexProviderEntry>& a, const std::vector<plex::PlexProviderEntry>& b);

}  // namespace korvid::web
