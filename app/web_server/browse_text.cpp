/*
 * Builds a JSON answer in one string that take() empties between pieces, while _openGroup
 * remembers which category is still open. take(true) writes the closing brackets, so no add() may
 * follow it.
 */
#include "app/web_server/browse_text.h"

namespace korvid::web {

namespace {

std::string jsonText(const QString& text)
{
    return Json(text.toStdString()).dump();
}

}  // namespace

BrowseText::BrowseText(const QString& source, const char* itemsKey)
    : _itemsKey(Json(itemsKey).dump()),
      _text(R"({"success":true,"provider":)" + jsonText(source) + R"(,"categories":[)")
{
}

void BrowseText::add(std::size_t category, const QString& id, const QString& name, const Json& item)
{
    // An empty optional equals no number, so even category 0 opens on its first item. Categories
    // 2, 2, 5 give: open 2, comma, close 2 and open 5.
    if (_openGroup != category) {
        if (_openGroup)
            _text += "]},";
        _text += R"({"id":)" + jsonText(id) + R"(,"name":)" + jsonText(name) + "," + _itemsKey + ":[";
        _openGroup = category;
    } else {
        _text += ',';
    }
    _text += item.dump();
}

std::string BrowseText::take(bool last)
{
    // Without any item only the array and the outer object need closing.
    if (last)
        _text += _openGroup ? "]}]}" : "]}";
    return std::exchange(_text, std::string());
}

}  // namespace korvid::web
