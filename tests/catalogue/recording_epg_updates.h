#pragma once

#include "app/catalogue/epg_updates.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace korvid::test {

// The guide's end of the announcements for tests: keeps each announcement in order; its throttled notifier
// announces "all" as the window's does.
class RecordingEpgUpdates final : public QObject, public EpgUpdates {
public:
    explicit RecordingEpgUpdates(const glaze::Clock& clock) : _clock(clock) {}

    void notifyEpgUpdate(const QString& id) override { _announced << id; }
    ThrottledNotifier& throttledEpgNotifier() override
    {
        if (!_notifier)
            _notifier =
                std::make_unique<ThrottledNotifier>(_clock, 100, [this] { notifyEpgUpdate(QStringLiteral("all")); });
        return *_notifier;
    }
    ThrottledNotifier* existingThrottledEpgNotifier() override { return _notifier.get(); }

    [[nodiscard]] const QStringList& announced() const { return _announced; }

private:
    const glaze::Clock& _clock;
    QStringList _announced;
    std::unique_ptr<ThrottledNotifier> _notifier;
};

}  // namespace korvid::test
