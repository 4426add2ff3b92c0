/*
 * Starts a media origin and an Xtream panel that streams from it, and builds the guide options and
 * source record tests use.
 */
#include "tests/e2e/panel_stand_ins.h"

#include "tests/e2e/playlist_stand_ins.h"
#include "tests/e2e/source_preferences.h"

#include <QDateTime>

namespace korvid::test {

namespace {

peers::XtreamPanelOptions sendingTo(peers::XtreamPanelOptions options, const std::string& origin)
{
    options.mediaOrigin = origin;
    return options;
}

constexpr std::int64_t kSlotSeconds = 1800;

}  // namespace

void guideAroundNow(peers::XtreamPanelOptions& options, int before, int programmes)
{
    // Integer division drops the seconds past the half hour: at 10:47 UTC, `before` 2 gives 10:30
    // less an hour, 09:30.
    options.guideStartUnix = QDateTime::currentSecsSinceEpoch() / kSlotSeconds * kSlotSeconds - before * kSlotSeconds;
    options.guideProgrammes = programmes;
}

// Members initialise in declaration order, which must keep the origin started before the panel,
// whose options need its address.
PanelStandIns::PanelStandIns(const QString& home, peers::XtreamPanelOptions options)
    : origin(mediaDirBelow(home)),
      originUrl(origin.start()),
      panel(sendingTo(std::move(options), originUrl)),
      panelUrl(QString::fromStdString(panel.start()))
{
}

QJsonObject PanelStandIns::source(bool vod, bool guide) const
{
    QJsonObject record = xtreamSource(QStringLiteral("Panel"), panelUrl, vod);
    record[QStringLiteral("epg")] = guide;
    return record;
}

}  // namespace korvid::test
