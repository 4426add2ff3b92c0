#pragma once

#include "app/foundation/provider_details.h"
#include "app/onboarding/source_page.h"

#include <QString>

#include <optional>

namespace glaze {
class Navigator;
class Route;
}  // namespace glaze

namespace korvid::onboarding {

class SourceForms;

// Opens `page` over `navigator`: this room's own here, the window's through forms.services().openPage.
void openSourcePage(glaze::Navigator& navigator, SourceForms& forms, SourcePage page);

// Pushes a form as a page route named after it ("AddXstream", "AddM3U", "AddHomerun"), for a new source or to edit
// `record`.
glaze::Route* pushAddXstream(glaze::Navigator& navigator, SourceForms& forms,
                             std::optional<ProviderDetails> record = std::nullopt);
glaze::Route* pushAddM3U(glaze::Navigator& navigator, SourceForms& forms,
                         std::optional<ProviderDetails> record = std::nullopt);
glaze::Route* pushAddHomerun(glaze::Navigator& navigator, SourceForms& forms,
                             std::optional<ProviderDetails> record = std::nullopt);

}  // namespace korvid::onboarding
