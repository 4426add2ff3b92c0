#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace korvid {

// What the browser lists: live channels, movies or series. Preferences and the playback record keep it as the
// texts "tv", "vods" and "series"; nothing else reads those texts.
enum class ListType { Tv, Movies, Series };

// The stored text of a list type; "" for none.
QString listTypeText(std::optional<ListType> type);
// The list type a stored text names; none for "" and for a text no version wrote.
std::optional<ListType> listTypeFromText(QStringView text);

}  // namespace korvid
