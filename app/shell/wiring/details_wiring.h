#pragma once

#include "app/browse/browse_page.h"
#include "app/details/details_services.h"

#include "app/foundation/provider_details.h"

#include <QCoroTask>

#include <functional>
#include <memory>

namespace glaze {
class Scope;
}

namespace korvid {
class Globals;
}

namespace korvid::shell {

class App;
class MyHomePage;

enum class Reply { VodInfo, SeriesInfo };

// One detail reply of a source through the HTTP cache, with the window's default request headers; its local path.
// When the window's scope ends first, it throws WaitAbandoned at its wait and touches the window no more.
QCoro::Task<QString> detailReplyFile(Globals& globals, std::shared_ptr<const glaze::Scope> scope, Reply reply,
                                     ProviderDetails source, QString id);

// The detail pages' view of the window: its values and clock, the source's detail replies through an HTTP cache
// of their own, and playback's launch.
details::DetailsServices detailsServices(App& app);

// The favourites manager over the main screen (the guide's toolbar opens it through here).
void openFavorites(App& app);

// The programme history of an archived channel over the main screen (the live sheet's history control opens it
// through here); onClosed runs when it goes.
void openProgrammeHistory(App& app, const XChannel& channel, const QString& providerName,
                          std::function<void()> onClosed = {});

// Pushes a movie's or a series' details or the watch history over the main screen, under the page's route name.
void openBrowsePage(App& app, MyHomePage& home, const browse::BrowsePage& page);

}  // namespace korvid::shell
