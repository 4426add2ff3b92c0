#pragma once

#include "app/onboarding/free_streams_repository.h"

namespace korvid::onboarding {

// The free-streams index this build was configured with: the CMake cache variables KORVID_FREE_STREAMS_API (the
// contents interface's address), KORVID_FREE_STREAMS_OWNER and KORVID_FREE_STREAMS_REPOSITORY. The environment
// variable KORVID_FREE_STREAMS_API, when set, replaces the interface's address (a mirror, or a local stand-in).
[[nodiscard]] FreeStreamsIndexConfig configuredFreeStreamsIndex();
// The product's web site (KORVID_PRODUCT_SITE), whose "/nocopyright/" page the browser's notice button opens; "" when
// none was given, and then the button opens nothing.
[[nodiscard]] QString configuredProductSite();

}  // namespace korvid::onboarding
