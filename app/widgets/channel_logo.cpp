/*
 * Picks a channel's logo address and draws the image for it, asking the request object anew at
 * each paint.
 */
#include "app/widgets/channel_logo.h"

#include "app/foundation/records/provider_data.h"
#include "app/widgets/cached_network_image.h"
#include "app/widgets/get_cached_image.h"
#include "app/widgets/image_requests.h"

#include <QPainter>

#include <algorithm>

namespace korvid::widgets {

QString channelRowLogo(const ProviderData& catalogue, const XChannel& channel)
{
    // A null guide and one with an empty icon both fall back to streamIcon.
    const EpgChan* guide = catalogue.epgChans.find(channel.epgChannelId);
    return guide && !guide->icon.isEmpty() ? guide->icon : channel.streamIcon;
}

void paintChannelLogo(QPainter& painter, const QRect& box, const QString& address, ImageRequests& logos)
{
    if (address.isEmpty())
        return;
    // Null does not tell loading from failure, so failed() decides between an empty box and the
    // icon.
    const QImage logo = logos.image(address);
    if (!logo.isNull())
        paintScaledDown(painter, box, logo);
    else if (logos.failed(address))
        paintMovieIcon(painter, box, std::min(box.width(), box.height()) / 2);
}

}  // namespace korvid::widgets
