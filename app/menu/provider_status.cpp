/*
 * Turns the catalogue's counts and a loading event into one line of text for a source, computed
 * afresh from globals.p on each call. The checks run in order: without channels the loading stage
 * is shown, with channels and another part still loading a short line, otherwise the full counts.
 */
#include "app/menu/provider_status.h"

#include "app/foundation/globals.h"

#include <QSet>

namespace korvid::menu {

namespace {

QString loadingStage(const std::optional<LoadProgress>& progress)
{
    if (!progress)
        return QStringLiteral("Preparing… (waiting to load)");
    const QString percent = QString::number(progress->percent) + u'%';
    switch (progress->dataType) {
        case DataType::categories:
            return QStringLiteral("Loading categories… ") + percent;
        case DataType::channels:
            return QStringLiteral("Loading channels… ") + percent;
        case DataType::vod:
            return QStringLiteral("Loading VOD… ") + percent;
        case DataType::series:
            return QStringLiteral("Loading series… ") + percent;
        case DataType::epg:
            return QStringLiteral("Waiting for EPG… ") + percent;
    }
    // Reached for a data type outside the cases above; the bare percentage is still shown.
    return percent;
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
    // A set, because channels may share a guide id: two channels with the id "news" count as one
    // guide channel below, and its programmes are added once.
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

    // An unfinished channels event falls through to the full counts, as does a finished event of
    // any type.
    if (progress && !progress->isComplete && progress->dataType != DataType::channels)
        return QStringLiteral("Channels: %1  •  %2 %3%")
            .arg(channels)
            .arg(dataTypeName(progress->dataType))
            .arg(progress->percent);

    int guideChannels = 0;
    int programmes = 0;
    for (const QString& id : guideIds) {
        if (const auto* list = p.epgProgs.find(id); list && !list->empty()) {
            ++guideChannels;
            programmes += static_cast<int>(list->size());
        }
    }
    QString line = QStringLiteral("Channels: %1  •  Categories: %2").arg(channels).arg(categoryCount);
    // Ids with a missing or empty list were not counted, so zero programmes also means zero guide
    // channels.
    if (programmes == 0)
        return line + QStringLiteral("  •  EPG: No data");
    return line + QStringLiteral("  •  EPG: %1 channels, %2 programs").arg(guideChannels).arg(programmes);
}

}  // namespace korvid::menu
