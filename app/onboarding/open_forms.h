#pragma once

#include "app/foundation/provider_details.h"

#include <QString>

#include <optional>

namespace glaze {
class Navigator;
class Route;
}  // namespace glaze

namespace korvid::onboarding {

class SourceForms;

// Opens the page of this room named `page` ("AddXstream", "AddM3U", "AddHomerun", "FreeStreamsPage"); false when this
// room does not build it.
bool openOnboardingPage(glaze::Navigator& navigator, SourceForms& forms, const QString& page);

// Pushes a form as a page route named after it ("AddXstream", "AddM3U", "AddHomerun"), for a new source or to edit
// `record`.
glaze::Route* pushAddXstream(glaze::Navigator& navigator, SourceForms& forms,
                             std::optional<ProviderDetails> record = std::nullopt);
glaze::Route* pushAddM3U(glaze::Navigator& navigator, SourceForms& forms,
                         std::optional<ProviderDetails> record = std::nullopt);
glaze::Route* pushAddHomerun(glaze::Navigator& navigator, SourceForms& forms,
                             std::optional<ProviderDetails> record = std::nullopt);

}  // namespace korvid::onboarding
