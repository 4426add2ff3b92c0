#pragma once

#include <QString>
#include <QUrl>

namespace korvid::vod_proxy {

// address moved onto origin's scheme, host and port, its query merged with origin's: origin's values win and its
// other pairs are added, so a refreshed token reaches every address a playlist named.
[[nodiscard]] QUrl rebaseOnto(const QUrl& address, const QUrl& origin);

// Whether the two addresses share scheme, host and port: only there do the source's headers go.
[[nodiscard]] bool isSameOrigin(const QUrl& a, const QUrl& b);

// An address as a proxy log line may show it: scheme, host and port only (no user, no path, no query), since
// sources put their credentials in all three.
[[nodiscard]] QString redactedAddress(const QUrl& address);

}  // namespace korvid::vod_proxy
