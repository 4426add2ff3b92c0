#pragma once

#include <QUrl>

namespace glaze {

// Opens addresses in the user's default handler (browser, mail program). Only web and mail addresses are
// opened: an address that came from outside text must never start a local file or another program.
// GUI thread.
class UrlLauncher {
public:
    [[nodiscard]] static bool canLaunch(const QUrl& url);
    // False when the address is refused or the desktop could not open it.
    bool launch(const QUrl& url);
};

}  // namespace glaze
