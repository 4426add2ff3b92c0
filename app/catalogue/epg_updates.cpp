#include "app/catalogue/epg_updates.h"

namespace korvid {

RecordingEpgUpdates::RecordingEpgUpdates(const glaze::Clock& clock, QObject* parent) : QObject(parent), _clock(clock) {}

void RecordingEpgUpdates::notifyEpgUpdate(const QString& id)
{
    _announced << id;
    if (EpgUpdates* to = target())
        to->notifyEpgUpdate(id);
}

ThrottledNotifier* RecordingEpgUpdates::existingThrottledEpgNotifier()
{
    if (EpgUpdates* to = target())
        return to->existingThrottledEpgNotifier();
    return _notifier.get();
}

ThrottledNotifier& RecordingEpgUpdates::throttledEpgNotifier()
{
    if (EpgUpdates* to = target())
        return to->throttledEpgNotifier();
    if (!_notifier)
        _notifier =
            std::make_unique<ThrottledNotifier>(_clock, 100, [this] { notifyEpgUpdate(QStringLiteral("all")); });
    return *_notifier;
}

}  // namespace korvid
