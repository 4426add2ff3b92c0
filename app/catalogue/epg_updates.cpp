/*
 * Passes guide announcements on to the attached target while its life object exists; otherwise an
 * announcement is dropped and a local notifier serves.
 */
#include "app/catalogue/epg_updates.h"

namespace korvid {

EpgUpdatesRelay::EpgUpdatesRelay(const glaze::Clock& clock, QObject* parent) : QObject(parent), _clock(clock) {}

void EpgUpdatesRelay::notifyEpgUpdate(const QString& id)
{
    if (EpgUpdates* to = target())
        to->notifyEpgUpdate(id);
}

ThrottledNotifier* EpgUpdatesRelay::existingThrottledEpgNotifier()
{
    if (EpgUpdates* to = target())
        return to->existingThrottledEpgNotifier();
    return _notifier.get();
}

ThrottledNotifier& EpgUpdatesRelay::throttledEpgNotifier()
{
    if (EpgUpdates* to = target())
        return to->throttledEpgNotifier();
    // Its callback goes through notifyEpgUpdate, so even a notifier made before attaching reaches
    // the later target.
    if (!_notifier)
        _notifier =
            std::make_unique<ThrottledNotifier>(_clock, 100, [this] { notifyEpgUpdate(QStringLiteral("all")); });
    return *_notifier;
}

}  // namespace korvid
