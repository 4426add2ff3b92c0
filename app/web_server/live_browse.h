#pragma once

#include "app/foundation/records/x_channel.h"
#include "app/web_server/api_exchange.h"
#include "app/web_server/browse_text.h"
#include "app/web_server/catalogue_items.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace korvid {
class Globals;
}

namespace korvid::web {

// The live browse of one source as a long answer. The window's thread reads the catalogue a slice at a time, as it
// stands then (a list may change between slices), and the server's thread writes each slice as JSON text:
// {"success":true,"provider":…,"categories":[{"id","name","channels":[…]},…]}, categories without a shown channel
// left out.
class LiveBrowse : public std::enable_shared_from_this<LiveBrowse> {
public:
    static constexpr std::size_t kSliceChannels = 2000;

    // GUI thread, held by a shared pointer; `globals` is only read inside the hops, which run only while the window's
    // server lives.
    LiveBrowse(const Globals& globals, QString source, std::int64_t nowSeconds);

    // Server thread: the next piece of the text, "" after the last, none when the window went.
    std::optional<std::string> nextPiece(const WindowHop& hop);

private:
    struct Row {
        std::size_t category;
        XChannel channel;
        Json programme;
    };

    const Globals& _globals;
    QString _source;
    std::int64_t _nowSeconds;
    // Written by the slices on the GUI thread, read by the server's thread only after the hop that wrote them.
    std::optional<std::vector<VisibleLiveCategory>> _categories;
    std::size_t _category = 0;
    std::size_t _channel = 0;
    std::vector<Row> _rows;
    // The text: server thread only.
    BrowseText _text;
    bool _finished = false;

    void readSlice();
    [[nodiscard]] bool walked() const { return _category >= _categories->size(); }
};

}  // namespace korvid::web
