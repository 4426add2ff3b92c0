#pragma once

#include "app/catalogue/throttled_notifier.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace glaze {
class Clock;
}

namespace korvid {

// What the catalogue uses of the guide pipeline: the guide announcement and the window's one throttled guide
// notifier. GUI thread only.
class EpgUpdates {
public:
    virtual ~EpgUpdates() = default;
    // Announces a guide change: a guide channel id, "all", or a source's name.
    virtual void notifyEpgUpdate(const QString& id) = 0;
    // The window's throttled guide notifier (100 ms, announces "all"), made on first use.
    virtual ThrottledNotifier& throttledEpgNotifier() = 0;
    // The notifier when it has been made, else null.
    virtual ThrottledNotifier* existingThrottledEpgNotifier() = 0;
};

// The catalogue's end of the guide announcements: once the window's guide notifications are attached, it hands
// every announcement and the throttled notifier over to them; before that (and after they went) an announcement
// has nobody to reach and the notifier is its own.
class EpgUpdatesRelay final : public QObject, public EpgUpdates {
    Q_OBJECT
public:
    explicit EpgUpdatesRelay(const glaze::Clock& clock, QObject* parent = nullptr);

    // target: the window's guide notifications (a QObject that lives as long as the window's guide pipeline).
    void attach(EpgUpdates* target, QObject* targetLife)
    {
        _target = target;
        _targetLife = targetLife;
    }

    void notifyEpgUpdate(const QString& id) override;
    ThrottledNotifier& throttledEpgNotifier() override;
    ThrottledNotifier* existingThrottledEpgNotifier() override;

private:
    EpgUpdates* target() const { return _targetLife ? _target : nullptr; }

    const glaze::Clock& _clock;
    EpgUpdates* _target = nullptr;
    QPointer<QObject> _targetLife;
    std::unique_ptr<ThrottledNotifier> _notifier;
};

}  // namespace korvid
