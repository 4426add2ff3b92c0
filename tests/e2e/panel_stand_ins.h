#pragma once

#include "tests/peers/media_origin.h"
#include "tests/peers/xtream_panel.h"

#include <QJsonObject>
#include <QString>

#include <string>

namespace korvid::test {

// Gives the panel's guide `programmes` half-hour programmes per channel, the first starting `before` half hours
// before the one on air now.
void guideAroundNow(peers::XtreamPanelOptions& options, int before, int programmes);

// The local servers of the tests that play what a stand-in Xtream panel lists: the media origin, whose media is
// generated below `home`/media, and the panel with `options`, which sends its streams to that origin; both started.
struct PanelStandIns {
    PanelStandIns(const QString& home, peers::XtreamPanelOptions options);

    // The panel as korvid's source "Panel", as the preferences keep it: `vod` loads its movies and series, `guide`
    // its XMLTV guide.
    [[nodiscard]] QJsonObject source(bool vod, bool guide = false) const;

    peers::MediaOrigin origin;
    const std::string originUrl;
    peers::XtreamPanel panel;
    const QString panelUrl;
};

}  // namespace korvid::test
