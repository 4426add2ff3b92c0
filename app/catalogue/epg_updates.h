#pragma once

#include "app/catalogue/throttled_notifier.h"

#include <QObject>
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

// Stands in for the guide pipeline until it is built: records each announcement in order.
class RecordingEpgUpdates final : public QObject, public EpgUpdates {
    Q_OBJECT
public:
    explicit RecordingEpgUpdates(const glaze::Clock& clock, QObject* parent = nullptr);

    void notifyEpgUpdate(const QString& id) override { _announced << id; }
    ThrottledNotifier& throttledEpgNotifier() override;
    ThrottledNotifier* existingThrottledEpgNotifier() override { return _notifier.get(); }

    const QStringList& announced() const { return _announced; }

private:
    const glaze::Clock& _clock;
    QStringList _announced;
    std::unique_ptr<ThrottledNotifier> _notifier;
};

}  // namespace korvid
