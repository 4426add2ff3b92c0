#pragma once

#include "app/catalogue/catalogue_record.h"

namespace korvid::bench {

// Items of every source of one catalogue table (source -> category -> items).
template <typename T>
long long itemsOf(const OrderedMap<QString, CategoryLists<T>>& table)
{
    long long n = 0;
    for (const auto& source : table)
        for (const auto& entry : source.second)
            n += static_cast<long long>(entry.second.size());
    return n;
}

}  // namespace korvid::bench
