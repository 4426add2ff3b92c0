#pragma once

#include "app/foundation/provider_details.h"

#include <QString>

#include <optional>

namespace korvid::util {

// Whether a name looks like adult content (one case-insensitive pattern searched anywhere in the text).
bool matchesAdultContent(const std::optional<QString>& text);
// The source's adult-filter flag.
bool shouldFilterAdult(const ProviderDetails& details);
// The flag of the source of that name in `registry`; false when there is none.
bool shouldFilterAdultByProviderName(const ProviderRegistry& registry, const QString& providerName);

}  // namespace korvid::util
