/*
 * Streams a source's items as pieces of text, a slice at a time. nextPiece() has the hop run
 * readSlice(), which fills _rows from the window's data, and then formats those rows itself.
 * _category and _item keep the place between slices.
 */
#include "app/web_server/vod_browse.h"

#include "app/foundation/globals.h"

namespace korvid::web {

template <typename Item>
VodBrowse<Item>::VodBrowse(Globals& globals, QString source, const VodKind<Item>& kind)
    : _globals(globals), _source(std::move(source)), _kind(kind), _text(_source, kind.itemsKey)
{
}

template <typename Item>
void VodBrowse<Item>::readSlice()
{
    _rows.clear();
    // The category list is taken once, so the indexes in _category and _rows keep their meaning
    // across slices; the item lists are looked up again each time.
    if (!_categories) {
        _categories.emplace();
        if (const CategoryMap<XCategory>* categories = (_globals.p.*_kind.categories).find(_source)) {
            for (const auto& [id, category] : *categories)
                _categories->push_back({id, _globals.categoryName(category, _kind.kind)});
        }
    }
    const CategoryMap<std::vector<Item>>* lists = (_globals.p.*_kind.lists).find(_source);
    while (!walked() && _rows.size() < kSliceItems) {
        const std::vector<Item>* items = lists ? lists->find((*_categories)[_category].id) : nullptr;
        // A category with no list, or one read to its end, is stepped over without counting
        // towards the slice.
        if (!items || _item >= items->size()) {
            ++_category;
            _item = 0;
            continue;
        }
        _rows.emplace_back(_category, (*items)[_item++]);
    }
}

template <typename Item>
std::optional<std::string> VodBrowse<Item>::nextPiece(const WindowHop& hop)
{
    // An empty text after the last piece means the end, while nullopt means the hop failed.
    if (_finished)
        return std::string();
    // The slice holds the browse itself: it may still run after the server's thread stopped waiting for it.
    if (!hop([self = this->shared_from_this()] { self->readSlice(); }))
        return std::nullopt;
    for (const auto& [index, item] : _rows) {
        const Category& category = (*_categories)[index];
        _text.add(index, category.id, category.name, _kind.makeItem(_source, category.name, item));
    }
    _rows.clear();
    _finished = walked();
    return _text.take(_finished);
}

template class VodBrowse<XStream>;
template class VodBrowse<XSeriesInfo>;

}  // namespace korvid::web
