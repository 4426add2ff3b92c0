#pragma once

#include "app/browse/browse_services.h"
#include "app/details/details_services.h"

#include <functional>

class QWidget;

namespace korvid::shell {

class App;

// The detail pages' view of the window: its values and clock, the source's detail replies through an HTTP cache
// of their own, and playback's launch.
details::DetailsServices detailsServices(App& app);

// The favourites manager over the main screen (the guide's toolbar opens it through here).
void openFavorites(App& app);

// The programme history of an archived channel over the main screen (the live sheet's history control opens it
// through here); onClosed runs when it goes.
void openProgrammeHistory(App& app, const XChannel& channel, const QString& providerName,
                          std::function<void()> onClosed = {});

// The page of a route with its item: the movie or series details; null for a route or item it does not know.
QWidget* newDetailsPage(App& app, const QString& routeName, const browse::PageItem& item);

}  // namespace korvid::shell
