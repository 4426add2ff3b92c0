#pragma once

#include "app/search/search_list.h"
#include "app/search/search_screen_services.h"

#include <memory>

namespace korvid::search {
class SearchWindowCaches;
}

namespace korvid::shell {

class App;
class MyHomePage;

// The window's shared search caches, told of every catalogue update (channels, categories, movies and series) and
// every guide update.
std::unique_ptr<search::SearchWindowCaches> searchWindowCaches(App& app);
// The search screen's view of the window: the catalogue, the guide, launches, detail pages, the drawers, the linked
// Plex servers and Plex playback.
search::SearchScreenServices searchScreenServices(App& app, MyHomePage& home);
// A new search screen for the main screen's end drawer.
search::SearchList* newSearchList(App& app, MyHomePage& home);

}  // namespace korvid::shell
