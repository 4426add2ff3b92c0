#pragma once

#include "app/caches/data_type.h"
#include "app/catalogue/broadcast_stream.h"

#include "glaze/value.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <deque>

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid {

class Logger;

// One progress report of one part of one source's catalogue.
struct ProgressDetail {
    QString sourceName;
    DataType dataType = DataType::categories;
    QString stage;  // "processing" or "complete"
    qint64 done = 0;
    qint64 total = 0;
    double percent = 0;  // done / total * 100; 0 when total <= 0
    QDateTime time;
    glaze::ValueMap additionalInfo;

    bool hasError() const { return additionalInfo.value(QStringLiteral("hasError")) == glaze::Value(true); }
    bool isComplete() const { return percent >= 100 || stage == QStringLiteral("complete"); }
    bool isInProgress() const { return !isComplete() && !hasError(); }
    bool operator==(const ProgressDetail&) const = default;
};

// The latest reports of one source, by part. The details map is shared by every state of the source: each report
// updates it in place.
struct ProviderLoadingState {
    std::shared_ptr<std::map<DataType, ProgressDetail>> details;
    bool isComplete = false;  // some details, all complete
    bool isLoading = false;   // some detail in progress
    bool hasError = false;    // some detail with an error
    QDateTime time;
};

// The whole system's loading state, one per debounced update.
struct SystemLoadingState {
    std::map<QString, ProviderLoadingState> providers;  // copy taken at the emission
    int completeProviders = 0;
    bool isLoading = false;
    QDateTime time;
};

// The window's registry of per-source load progress (fed by the catalogue announcer and the guide pipeline):
// every report updates its source's state, and a burst of reports yields one system state 100 ms after the last.
// GUI thread only; the streams deliver there.
class ProgressiveUINotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 100;
    static constexpr std::size_t kRecentDetails = 100;

    ProgressiveUINotifier(const glaze::Clock& clock, const Logger& logger, QObject* parent = nullptr);
    ~ProgressiveUINotifier() override;

    void reportProgress(qint64 done, DataType dataType, const QString& stage, const QString& sourceName, qint64 total,
                        glaze::ValueMap additionalInfo = {});
    // Forgets a deleted source.
    void removeProvider(const QString& sourceName);

    const std::map<QString, ProviderLoadingState>& providerStates() const { return _states; }
    const std::deque<ProgressDetail>& recentDetails() const { return _recent; }

    BroadcastStream<ProgressDetail>& details() { return _detailStream; }
    BroadcastStream<SystemLoadingState>& systemStates() { return _systemStream; }

Q_SIGNALS:
    // After each system-state emission.
    void changed();

private:
    void scheduleSystemStateUpdate();
    void emitSystemStateUpdate();

    const glaze::Clock& _clock;
    const Logger& _logger;
    std::map<QString, ProviderLoadingState> _states;
    std::deque<ProgressDetail> _recent;  // oldest first
    std::unique_ptr<glaze::Timer> _debounce;
    BroadcastStream<ProgressDetail> _detailStream;
    BroadcastStream<SystemLoadingState> _systemStream;
};

}  // namespace korvid
