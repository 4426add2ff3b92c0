#pragma once

#include "app/foundation/provider_details.h"
#include "app/foundation/records/json.h"

namespace korvid {
class Globals;
}

namespace korvid::web {

// A source as a signed-in page sees it: no password (only whether one is stored) and addresses with their
// credentials masked; only the export carries secrets.
Json publicRecord(Globals& globals, const ProviderDetails& details);

// A source name a client may create: 1 to 200 characters, none of them a control character.
bool isAcceptableSourceName(const QString& name);

// A new source from a client's record: missing or null texts are empty, "m" false, the other flags true. Throws
// TypeError for a value of the wrong kind.
ProviderDetails newSourceDetails(const Json& record);

// Applies the keys a client sent to a stored source; absent keys keep their fields and "n" is ignored (a source
// keeps its name). A password sent null or masked, or an address sent with its credentials masked, keeps what is
// stored: a page never sees them, so it can only send them back as it saw them. "p" "" clears the password. Throws
// TypeError for a value of the wrong kind, leaving `details` as it was.
void applySourceUpdate(ProviderDetails& details, const Json& changes);

}  // namespace korvid::web
