#include "app/catalogue/epg_updates.h"

namespace korvid {

RecordingEpgUpdates::RecordingEpgUpdates(const glaze::Clock& clock, QObject* parent) : QObject(parent), _clock(clock) {}

ThrottledNotifier& RecordingEpgUpdates::throttledEpgNotifier()
{
    if (!_notifier)
        _notifier =
            std::make_unique<ThrottledNotifier>(_clock, 100, [this] { notifyEpgUpdate(QStringLiteral("all")); });
    return *_notifier;
}

}  // namespace korvid
