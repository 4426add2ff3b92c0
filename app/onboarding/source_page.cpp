/*
 * Maps pages to route names through two switches; the SourcePage overload passes its window-built
 * pages on to the WindowPage one, so each of those names is spelled in a single place.
 */
#include "app/onboarding/source_page.h"

namespace korvid::onboarding {

QString routeName(SourcePage page)
{
    switch (page) {
        case SourcePage::AddXstream:
            return QStringLiteral("AddXstream");
        case SourcePage::AddM3U:
            return QStringLiteral("AddM3U");
        case SourcePage::AddHomerun:
            return QStringLiteral("AddHomerun");
        case SourcePage::FreeStreams:
            return QStringLiteral("FreeStreamsPage");
        case SourcePage::PlexSetup:
            return routeName(WindowPage::PlexSetup);
        case SourcePage::WebAccess:
            return routeName(WindowPage::WebAccess);
    }
    // Reached when the value matches no enumerator; the caller then gets a null QString.
    return {};
}

QString routeName(WindowPage page)
{
    switch (page) {
        case WindowPage::PlexSetup:
            return QStringLiteral("PlexSetup");
        case WindowPage::WebAccess:
            return QStringLiteral("WebServerDialog");
    }
    return {};
}

}  // namespace korvid::onboarding
