#pragma once

#include "app/foundation/records/json.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string>

namespace korvid::web {

// The text of a browse answer, written a piece at a time as its items come, category after category:
// {"success":true,"provider":…,"categories":[{"id":…,"name":…,"<itemsKey>":[…]},…]}. A category without an item
// is never opened. Server thread.
class BrowseText {
public:
    BrowseText(const QString& source, const char* itemsKey);

    // One item of the category numbered `category`; the numbers of one answer only grow.
    void add(std::size_t category, const QString& id, const QString& name, const Json& item);
    // The text added since the last take; `last` closes the answer.
    std::string take(bool last);

private:
    std::string _itemsKey;
    std::string _text;
    std::optional<std::size_t> _openGroup;
};

}  // namespace korvid::web
