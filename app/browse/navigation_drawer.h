#pragma once

#include <QHash>
#include <QString>

namespace korvid {

class Globals;

// Static helpers shared by the browser's columns and the main menu; never instantiated.
class LV {
public:
    LV() = delete;

    // "series", "vods", "chans" and "epg" of one source: series, movies and live channels summed over its
    // categories (a stream in two categories counts twice, hidden ones count) and the guide programmes held for
    // its channels. Gives the source empty catalogue maps where it has none.
    static QHash<QString, int> countSubItems(Globals& globals, const QString& providerName);
};

}  // namespace korvid
