#pragma once

#include <QString>

namespace korvid::vod_proxy {

// A media's id in the proxy's addresses. It carries 128 bits from the system's secure random source, so a local
// program cannot guess the address of a media it was not given.
[[nodiscard]] QString newMediaId();
// Whether text has the form newMediaId gives (32 lower-case hex digits): anything else is never looked up.
[[nodiscard]] bool isMediaIdForm(QStringView text);

}  // namespace korvid::vod_proxy
