/*
 * Carries the title bar's text to a search screen in the end drawer. handleSearchQueryChanged
 * picks the screen, a new one when the drawer is closed or the shown one when it is open; fill
 * then sets the text and, after kSearchFocusDelayMs, asks for the focus.
 */
#include "app/search/search_query.h"

#include "app/foundation/log/logger.h"
#include "app/search/search_list.h"
#include "glaze/clock.h"

#include <QPointer>

namespace korvid::search {

namespace {

const QString kNativeAppTag = QStringLiteral("NativeAppCommunication: ");

void fill(const SearchServices& window, SearchList* search, const QString& text, const QString& logText)
{
    search->setSearchText(text);
    window.logger.logI(kNativeAppTag + logText.arg(text));
    const Logger& log = window.logger;
    // The lambda holds the logger itself and a QPointer, not window: the logger must outlive the
    // delay, while a screen deleted in the meantime is skipped.
    window.clock.singleShot(kSearchFocusDelayMs, search, [&log, search = QPointer<SearchList>(search)] {
        if (!search)
            return;
        search->requestSearchInputFocus();
        log.logI(kNativeAppTag + QStringLiteral("Requested focus on search input (delayed)"));
    });
}

}  // namespace

void handleSearchQueryChanged(const SearchServices& window, const QString& text)
{
    const Logger& log = window.logger;
    log.logI(kNativeAppTag + QStringLiteral("_handleSearchQueryChanged called with: \"%1\"").arg(text));
    const std::optional<SearchServices::EndDrawer> drawer = window.endDrawer();
    if (!drawer) {
        log.logW(kNativeAppTag + QStringLiteral("Cannot handle search - MyHomePageState not available"));
        return;
    }
    if (!drawer->isOpen()) {
        SearchList* search = window.newSearchList();
        if (!search)
            return;
        drawer->show(search);
        // An empty text still opens the drawer, but no text is set and no focus requested. With
        // the drawer already open, an empty text does go through fill.
        if (!text.isEmpty())
            fill(window, search, text, QStringLiteral("Set search text to: \"%1\""));
        return;
    }
    log.logI(kNativeAppTag + QStringLiteral("Search drawer already open, updating search text"));
    auto* search = qobject_cast<SearchList*>(drawer->widget());
    if (!search) {
        log.logW(kNativeAppTag + QStringLiteral("End drawer widget is not a SearchList, cannot update search text"));
        return;
    }
    fill(window, search, text, QStringLiteral("Updated existing search text to: \"%1\""));
}

}  // namespace korvid::search
