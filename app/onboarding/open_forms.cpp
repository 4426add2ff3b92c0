#include "app/onboarding/open_forms.h"

#include "app/onboarding/add_homerun.h"
#include "app/onboarding/add_m3u.h"
#include "app/onboarding/add_xstream.h"
#include "app/onboarding/free_streams_page.h"
#include "glaze/ui/navigator.h"

namespace korvid::onboarding {

bool openOnboardingPage(glaze::Navigator& navigator, SourceForms& forms, const QString& page)
{
    if (page == u"AddXstream")
        return pushAddXstream(navigator, forms) != nullptr;
    if (page == u"AddM3U")
        return pushAddM3U(navigator, forms) != nullptr;
    if (page == u"AddHomerun")
        return pushAddHomerun(navigator, forms) != nullptr;
    if (page == u"FreeStreamsPage")
        return navigator.pushPageRoute(new FreeStreamsPage(forms), page) != nullptr;
    return false;
}

glaze::Route* pushAddXstream(glaze::Navigator& navigator, SourceForms& forms, std::optional<ProviderDetails> record)
{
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
