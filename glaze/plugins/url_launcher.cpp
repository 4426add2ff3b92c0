/*
 * Lets web and mail addresses through to the desktop and refuses others before the desktop sees
 * them.
 */
#include "glaze/plugins/url_launcher.h"

#include <QDesktopServices>

namespace glaze {

bool UrlLauncher::canLaunch(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    const bool web = (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
    return url.isValid() && (web || scheme == u"mailto");
}

bool UrlLauncher::launch(const QUrl& url)
{
    return canLaunch(url) && QDesktopServices::openUrl(url);
}

}  // namespace glaze
