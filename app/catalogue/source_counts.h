#pragma once

#include <QString>

namespace korvid {

class Globals;

// What one source holds: live channels, movies and series summed over their categories (a stream in two
// categories counts twice, hidden ones count) and the guide programmes held for its channels.
struct SourceCounts {
    int channels = 0;
    int movies = 0;
    int series = 0;
    int programmes = 0;
    bool operator==(const SourceCounts&) const = default;
};

// Counts one source; gives the source empty catalogue maps where it has none.
SourceCounts countSourceItems(Globals& globals, const QString& providerName);

}  // namespace korvid
