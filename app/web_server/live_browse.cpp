#include "app/web_server/live_browse.h"

#include "app/foundation/globals.h"

namespace korvid::web {

LiveBrowse::LiveBrowse(const Globals& globals, QString source, std::int64_t nowSeconds)
    : _globals(globals), _source(std::move(source)), _nowSeconds(nowSeconds), _text(_source, "channels")
{
}

// Up to kSliceChannels shown channels from where the last slice stopped; a list that shrank meanwhile ends its
// category there.
void LiveBrowse::readSlice()
{
    _rows.clear();
    if (!_categories)
        _categories = visibleLiveCategories(_globals, _source);
    const CategoryMap<std::vector<XChannel>>* lists = _globals.p.chans.find(_source);
    while (!walked() && _rows.size() < kSliceChannels) {
        const VisibleLiveCategory& category = (*_categories)[_category];
        const std::vector<XChannel>* channels = lists ? lists->find(category.id) : nullptr;
        if (!channels || _channel >= channels->size()) {
            ++_category;
            _channel = 0;
            continue;
        }
        const XChannel& channel = (*channels)[_channel++];
        if (category.shows(channel))
            _rows.push_back({_category, channel, currentProgramme(_globals, channel.epgChannelId, _nowSeconds)});
    }
}

std::optional<std::string> LiveBrowse::nextPiece(const WindowHop& hop)
{
    if (_finished)
        return std::string();
    // The slice holds the browse itself: it may still run after the server's thread stopped waiting for it.
    if (!hop([self = shared_from_this()] { self->readSlice(); }))
        return std::nullopt;
    for (Row& row : _rows) {
        const VisibleLiveCategory& category = (*_categories)[row.category];
        _text.add(row.category, category.id, category.name,
                  channelItem(_source, category.id, category.name, row.channel, std::move(row.programme)));
    }
    _rows.clear();
    _finished = walked();
    return _text.take(_finished);
}

}  // namespace korvid::web
