/*
 * Turns a choice of page into a route on the navigator. The three forms go through push functions
 * that callers can also use directly with a record to edit, the free-streams page is pushed in
 * place, and Plex setup and web access are handed to the window's callback.
 */
#include "app/onboarding/open_forms.h"

#include "app/onboarding/add_homerun.h"
#include "app/onboarding/add_m3u.h"
#include "app/onboarding/add_xstream.h"
#include "app/onboarding/free_streams_page.h"
#include "app/onboarding/source_forms.h"
#include "glaze/ui/navigator.h"

namespace korvid::onboarding {

void openSourcePage(glaze::Navigator& navigator, SourceForms& forms, SourcePage page)
{
    // Does nothing when the window gave no openPage; calling an empty std::function would throw.
    const auto openWindowPage = [&](WindowPage windowPage) {
        if (forms.services().openPage)
            forms.services().openPage(windowPage, navigator);
    };
    switch (page) {
        case SourcePage::AddXstream:
            // With no record passed, the three forms open for a new source.
            pushAddXstream(navigator, forms);
            return;
        case SourcePage::AddM3U:
            pushAddM3U(navigator, forms);
            return;
        case SourcePage::AddHomerun:
            pushAddHomerun(navigator, forms);
            return;
        case SourcePage::FreeStreams:
            navigator.pushPageRoute(new FreeStreamsPage(forms), routeName(page));
            return;
        case SourcePage::PlexSetup:
            openWindowPage(WindowPage::PlexSetup);
            return;
        case SourcePage::WebAccess:
            openWindowPage(WindowPage::WebAccess);
            return;
    }
}

glaze::Route* pushAddXstream(glaze::Navigator& navigator, SourceForms& forms, std::optional<ProviderDetails> record)
{
    // The route name is the same for adding and for editing.
    return navigator.pushPageRoute(new AddXstream(forms, std::move(record)), QStringLiteral("AddXstream"));
}

glaze::Route* pushAddM3U(glaze::Navigator& navigator, SourceForms& forms, std::optional<ProviderDetails> record)
{
    return navigator.pushPageRoute(new AddM3U(forms, std::move(record)), QStringLiteral("AddM3U"));
}

glaze::Route* pushAddHomerun(glaze::Navigator& navigator, SourceForms& forms, std::optional<ProviderDetails> record)
{
    return navigator.pushPageRoute(new AddHomerun(forms, std::move(record)), QStringLiteral("AddHomerun"));
}

}  // namespace korvid::onboarding
