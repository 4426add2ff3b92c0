/*
 * Merges a decoded guide into the catalogue: channels are renamed in one go, then programme lists
 * are replaced entry by entry, with pauses between turns. Other work runs in those pauses and the
 * catalogue may go away, so the lifetime is checked before it is touched again.
 */
#include "app/onboarding/tuner_guide_merge.h"

#include "app/foundation/records/provider_data.h"
#include "app/sources/tuner_lineup.h"

#include "glaze/clock.h"
#include "glaze/wait_abandoned.h"

#include <QHash>

namespace korvid::onboarding {

namespace {

// The source's tuner channels take the guide's names and images.
void renameChannels(ProviderData& catalogue, const QString& source, const std::vector<TunerGuideChannel>& guide)
{
    // Looked up without creating anything: a source or category that is missing leaves nothing to
    // rename.
    auto* categories = catalogue.chans.find(source);
    std::vector<XChannel>* channels = categories ? categories->find(homerun::tunerCategory().categoryId) : nullptr;
    if (!channels)
        return;
    // The first channel of each key, found once rather than per guide entry.
    QHash<QString, XChannel*> byKey;
    // The pointers stay valid because the vector does not change size here. Later channels with
    // the same key keep their own names.
    for (XChannel& channel : *channels) {
        if (!byKey.contains(channel.epgChannelId))
            byKey.insert(channel.epgChannelId, &channel);
    }
    for (const TunerGuideChannel& entry : guide) {
        if (XChannel* channel = byKey.value(entry.key)) {
            channel->name = entry.channel.name;
            channel->streamIcon = entry.channel.icon;
        }
    }
}

}  // namespace

QCoro::Task<qsizetype> mergeTunerGuide(ProviderData& catalogue, QString source, std::vector<TunerGuideChannel> guide,
                                       const glaze::Clock& clock, glaze::Lifetime::Watch lifetime,
                                       qsizetype programmesPerTurn)
{
    // Must come before the loop, which moves the names and icons out of the guide.
    renameChannels(catalogue, source, guide);
    qsizetype added = 0;
    qsizetype turnWork = 0;
    for (TunerGuideChannel& entry : guide) {
        // Checked between entries, so an entry is never split and a turn may overshoot. With a
        // limit of 1000 and new entries of 600 programmes, two are merged, 1200 in all, before the
        // pause.
        if (turnWork >= programmesPerTurn) {
            try {
                co_await clock.sleep(kTunerGuidePauseMs);
            } catch (const glaze::WaitAbandoned&) {
                co_return added;  // the window is closing
            }
            if (lifetime.ended())
                co_return added;
            turnWork = 0;
        }
        // Programmes about to be discarded count as work too, and their number must be read before
        // the assignment below replaces them.
        const std::vector<EpgProg>* replaced = catalogue.epgProgs.find(entry.key);
        const auto count = static_cast<qsizetype>(entry.programmes.size());
        turnWork += count + (replaced ? static_cast<qsizetype>(replaced->size()) : 0);
        added += count;
        catalogue.epgChans.insertOrAssign(entry.key, std::move(entry.channel));
        catalogue.epgProgs.insertOrAssign(entry.key, std::move(entry.programmes));
    }
    co_return added;
}

}  // namespace korvid::onboarding
