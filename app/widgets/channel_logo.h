#pragma once

#include <QString>

class QPainter;
class QRect;

namespace korvid {
struct ProviderData;
struct XChannel;
}  // namespace korvid

namespace korvid::widgets {

class ImageRequests;

// The logo of a channel's row in the browser and the search results: its guide channel's icon, else its own.
QString channelRowLogo(const ProviderData& catalogue, const XChannel& channel);

// The logo box of a channel's row (the browser's channel column, the search's channel rows): nothing for a channel
// without a logo, the logo scaled down into the box once loaded, and the grey movie icon for a logo that cannot be
// loaded. GUI thread only.
void paintChannelLogo(QPainter& painter, const QRect& box, const QString& address, ImageRequests& logos);

}  // namespace korvid::widgets
