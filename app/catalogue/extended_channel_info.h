#pragma once

#include "app/foundation/records/x_channel.h"

#include <QString>

namespace korvid {

// A live channel together with where the catalogue holds it: the source's name (its key in the source registry)
// and the live category.
struct ExtendedChannelInfo {
    XChannel channel{};
    QString providerName{};
    QString categoryId{};

    bool operator==(const ExtendedChannelInfo&) const = default;
};

}  // namespace korvid
