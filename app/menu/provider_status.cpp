#include "app/menu/provider_status.h"

#include "app/foundation/globals.h"

#include <QSet>

#include <array>
#include <utility>

namespace korvid::menu {

namespace {

QString loadingStage(const std::optional<LoadProgress>& progress)
{
    if (!progress)
        return QStringLiteral("Preparing… (waiting to load)");
    static constexpr std::array<std::pair<const char16_t*, const char16_t*>, 6> kStages{{
        {u"fast_startup", u"Loading cache… "},
        {u"categories", u"Loading categories… "},
        {u"channels", u"Loading channels… "},
        {u"vod", u"Loading VOD… "},
        {u"series", u"Loading series… "},
        {u"epg", u"Waiting for EPG… "},
    }};
    const QString percent = QString::number(progress->percent) + u'%';
    for (const auto& [type, stage] : kStages) {
        if (progress->dataType == QStringView(type))
            return QString::fromUtf16(stage) + percent;
    }
    return progress->dataType + QStringLiteral("… ") + percent;
}

}  // namespace

QString buildProviderStatus(const Globals& globals, const QString& providerName,
                            const std::optional<LoadProgress>& progress)
{
    const ProviderData& p = globals.p;
    const auto* categories = p.cats.find(providerName);
    const auto* channelLists = p.chans.find(providerName);
    const int categoryCount = categories ? static_cast<int>(categories->size()) : 0;

    int channels = 0;
    QSet<QString> guideIds;
    if (channelLists) {
        for (const auto& [categoryId, list] : *channelLists) {
            channels += static_cast<int>(list.size());
            for (const XChannel& channel : list) {
                if (!channel.epgChannelId.isEmpty())
                    guideIds.insert(channel.epgChannelId);
            }
        }
    }
    if (channels == 0)
        return loadingStage(progress);

    if (progress && !progress->isComplete && progress->dataType != u"channels")
        return QStringLiteral("Channels: %1  •  %2 %3%").arg(channels).arg(progress->dataType).arg(progress->percent);

    int guideChannels = 0;
    int programmes = 0;
    for (const QString& id : guideIds) {
        if (const auto* list = p.epgProgs.find(id); list && !list->empty()) {
            ++guideChannels;
            programmes += static_cast<int>(list->size());
        }
    }
    QString line = QStringLiteral("Channels: %1  •  Categories: %2").arg(channels).arg(categoryCount);
    if (programmes == 0)
        return line + QStringLiteral("  •  EPG: No data");
    return line + QStringLiteral("  •  EPG: %1 channels, %2 programs").arg(guideChannels).arg(programmes);
}

}  // namespace korvid::menu
