#pragma once

#include "app/foundation/records/provider_data.h"
#include "app/web_server/api_exchange.h"
#include "app/web_server/browse_text.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvid {
class Globals;
enum class CategoryKind;
}  // namespace korvid

namespace korvid::web {

// Where one kind of on-demand item sits in the catalogue and how the browse answer carries it.
template <typename Item>
struct VodKind {
    OrderedMap<QString, CategoryMap<XCategory>> ProviderData::*categories;
    OrderedMap<QString, CategoryMap<std::vector<Item>>> ProviderData::*lists;
    CategoryKind kind;
    const char* itemsKey;
    Json (*makeItem)(const QString& source, const QString& categoryName, const Item& item);
};

// The movie or series browse of one Xtream source as a long answer, as the live browse goes: the window's thread
// copies up to kSliceItems items a slice at a time, as the catalogue stands then (a list that shrank meanwhile
// ends its category there), and the server's thread turns them into JSON text. Categories without an item are left
// out; on-demand categories are never hidden.
template <typename Item>
class VodBrowse : public std::enable_shared_from_this<VodBrowse<Item>> {
public:
    static constexpr std::size_t kSliceItems = 2000;

    // GUI thread, held by a shared pointer; `globals` is only touched inside the hops, which run only while the
    // window's server lives.
    VodBrowse(Globals& globals, QString source, const VodKind<Item>& kind);

    // Server thread: the next piece of the text, "" after the last, none when the window went.
    std::optional<std::string> nextPiece(const WindowHop& hop);

private:
    struct Category {
        QString id;
        QString name;
    };

    Globals& _globals;
    QString _source;
    VodKind<Item> _kind;
    // Written by the slices on the GUI thread, read by the server's thread only after the hop that wrote them.
    std::optional<std::vector<Category>> _categories;
    std::size_t _category = 0;
    std::size_t _item = 0;
    std::vector<std::pair<std::size_t, Item>> _rows;
    // The text: server thread only.
    BrowseText _text;
    bool _finished = false;

    void readSlice();
    [[nodiscard]] bool walked() const { return _category >= _categories->size(); }
};

extern template class VodBrowse<XStream>;
extern template class VodBrowse<XSeriesInfo>;

}  // namespace korvid::web
