#pragma once

#include "app/catalogue/throttled_notifier.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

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

// The catalogue's end of the guide announcements: records each announcement in order and, once the window's guide
// notifications are attached, hands every announcement and the throttled notifier over to them.
class RecordingEpgUpdates final : public QObject, public EpgUpdates {
    Q_OBJECT
public:
    explicit RecordingEpgUpdates(const glaze::Clock& clock, QObject* parent = nullptr);

    // target: the window's guide notifications (a QObject that lives as long as the window's guide pipeline).
    void attach(EpgUpdates* target, QObject* targetLife)
    {
        _target = target;
        _targetLife = targetLife;
    }

    void notifyEpgUpdate(const QString& id) override;
    ThrottledNotifier& throttledEpgNotifier() override;
    ThrottledNotifier* existingThrottledEpgNotifier() override;

    const QStringList& announced() const { return _announced; }

private:
    EpgUpdates* target() const { return _targetLife ? _target : nullptr; }

    const glaze::Clock& _clock;
    EpgUpdates* _target = nullptr;
    QPointer<QObject> _targetLife;
    QStringList _announced;
    std::unique_ptr<ThrottledNotifier> _notifier;
};

}  // namespace korvid
