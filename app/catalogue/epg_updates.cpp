#include "app/catalogue/epg_updates.h"

namespace korvid {

QString getEpgCacheKey(const QString& sourceName) { return QStringLiteral("processed-epg-fixed-") + sourceName; }

RecordingEpgUpdates::RecordingEpgUpdates(const glaze::Clock& clock, QObject* parent) : QObject(parent), _clock(clock) {}

ThrottledNotifier& RecordingEpgUpdates::throttledEpgNotifier() {
  if (!_notifier)
    _notifier = std::make_unique<ThrottledNotifier>(_clock, 100, [this] { notifyEpgUpdate(QStringLiteral("all")); });
  return *_notifier;
}

}  // namespace korvid
