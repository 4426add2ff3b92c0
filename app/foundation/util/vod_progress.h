#pragma once

#include <QString>

#include <optional>

namespace korvid {
class Globals;
}

namespace korvid::util {

// One resume position per movie or episode, in milliseconds, under "vod_progress_<type>_<title key>[_<suffix>]".
// The title key is the title with every backslash followed by one or more "s" replaced by "_", then lower-cased;
// spaces stay. The type and the suffix keep their letter case. Other parts of the app scan for the prefix
// "vod_progress_series_" and split keys at "_": the form is the stored format. GUI thread only.
QString getVodProgressKey(const QString& type, const QString& title, const std::optional<QString>& suffix = {});

// Stores any value unchanged (0 included: it does not remove the key).
void saveVodProgress(Globals& globals, const QString& type, const QString& title, const std::optional<QString>& suffix,
                     qint64 positionMs);
// The stored position, 0 when there is none.
qint64 getVodProgress(Globals& globals, const QString& type, const QString& title,
                      const std::optional<QString>& suffix = {});
void clearVodProgress(Globals& globals, const QString& type, const QString& title,
                      const std::optional<QString>& suffix = {});

}  // namespace korvid::util
