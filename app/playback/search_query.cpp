/*
 * Takes a search text to the search list in the main screen's end drawer. With the drawer closed
 * it builds a new list and puts it there; with the drawer open it reuses the list found in it.
 * Both ways end in fill, which sets the text at once and asks for the input focus after a short
 * delay.
 */
#include "app/playback/search_query.h"

#include "app/foundation/globals.h"
#include "app/search_guide/search_list.h"
#include "app/shell/app.h"
#include "app/shell/my_home_page.h"
#include "glaze/clock.h"

#include <QPointer>

namespace korvid::playback {

namespace {

const QString kTag = QStringLiteral("NativeAppCommunication: ");

void fill(shell::App& app, SearchList* search, const QString& text, const QString& logText)
{
    search->setSearchText(text);
    app.logger().logI(kTag + logText.arg(text));
    // The drawer may drop the list during the delay, so the callback holds a guarded pointer and
    // does nothing once the list is gone.
    app.clock().singleShot(kSearchFocusDelayMs, search, [&app, search = QPointer<SearchList>(search)] {
        if (!search)
            return;
        search->requestSearchInputFocus();
        app.logger().logI(kTag + QStringLiteral("Requested focus on search input (delayed)"));
    });
}

}  // namespace

void handleSearchQueryChanged(shell::App& app, const QString& text)
{
    const Logger& log = app.logger();
    log.logI(kTag + QStringLiteral("_handleSearchQueryChanged called with: \"%1\"").arg(text));
    shell::MyHomePage* home = app.homePage();
    if (!home) {
        log.logW(kTag + QStringLiteral("Cannot handle search - MyHomePageState not available"));
        return;
    }
    if (!home->isEndDrawerOpen()) {
        auto* search = new SearchList(app.clock());
        home->setEndDrawerWidget(search);
        // A new list is already empty, so an empty text needs no fill and no focus request; in an
        // open drawer an empty text is still passed on.
        if (!text.isEmpty())
            fill(app, search, text, QStringLiteral("Set search text to: \"%1\""));
        return;
    }
    log.logI(kTag + QStringLiteral("Search drawer already open, updating search text"));
    auto* search = qobject_cast<SearchList*>(home->endDrawerWidget());
    if (!search) {
        log.logW(kTag + QStringLiteral("End drawer widget is not a SearchList, cannot update search text"));
        return;
    }
    fill(app, search, text, QStringLiteral("Updated existing search text to: \"%1\""));
}

}  // namespace korvid::playback
