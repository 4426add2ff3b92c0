#pragma once

#include <QStringList>

#include <optional>
#include <string_view>

namespace korvid::web {

// A request's path as route segments: split at "/" first, then each segment percent-decoded once, so a name
// holding "/" (sent as "%2F") stays one segment. A leading "/" and one trailing "/" are ignored; "/" alone is no
// segments. None when a segment is empty or decodes to bad UTF-8 or a control character. Any thread.
std::optional<QStringList> splitRequestPath(std::string_view rawPath);

}  // namespace korvid::web
