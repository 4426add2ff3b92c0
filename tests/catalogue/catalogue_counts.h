/*
 * Counts the items that one source holds across its categories, giving zero when the table has no
 * entry for that source.
 */
#pragma once

#include "app/foundation/records/provider_data.h"

#include <QString>

#include <vector>

namespace korvid::test {

template <typename T>
qsizetype itemsOf(const OrderedMap<QString, CategoryMap<std::vector<T>>>& table, const QString& source)
{
    qsizetype n = 0;
    if (const auto* lists = table.find(source))
        for (const auto& entry : *lists)
            n += static_cast<qsizetype>(entry.second.size());
    return n;
}

}  // namespace korvid::test
