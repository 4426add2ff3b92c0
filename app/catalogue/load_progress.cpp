/*
 * Passes load progress on at two paces: a report goes to the detail stream at once, while the
 * state of all sources goes out only when reports pause. Reporting or removing a source updates
 * the stored states first and then restarts the one-shot timer that sends the snapshot.
 */
#include "app/catalogue/load_progress.h"

#include "app/foundation/log/logger.h"

#include "glaze/clock.h"

#include <algorithm>

namespace korvid {

ProgressiveUINotifier::ProgressiveUINotifier(const glaze::Clock& clock, const Logger& logger, QObject* parent)
    : QObject(parent), _clock(clock), _logger(logger)
{
}

ProgressiveUINotifier::~ProgressiveUINotifier() = default;

void ProgressiveUINotifier::reportProgress(qint64 done, DataType dataType, const QString& stage,
                                           const QString& sourceName, qint64 total, glaze::ValueMap additionalInfo)
{
    // 50 of 200 gives 25.0. With a total of 0 the percentage stays 0, so only the stage "complete"
    // can mark the part as done.
    ProgressDetail detail{
        sourceName,   dataType,
        stage,        done,
        total,        total > 0 ? static_cast<double>(done) / static_cast<double>(total) * 100.0 : 0.0,
        _clock.now(), std::move(additionalInfo)};

    _recent.push_back(detail);
    if (_recent.size() > kRecentDetails)
        _recent.pop_front();
    // The history and the stream take `detail` before it is moved into the state below.
    _detailStream.add(detail);

    ProviderLoadingState& state = _states[sourceName];
    if (!state.details)
        state.details = std::make_shared<std::map<DataType, ProgressDetail>>();
    (*state.details)[dataType] = std::move(detail);
    const auto& details = *state.details;
    // The report just stored keeps the map from being empty, for which all_of would be true. One
    // part at 100 and another at 40 give isComplete false and isLoading true.
    state.isComplete = std::all_of(details.begin(), details.end(), [](const auto& d) { return d.second.isComplete(); });
    state.isLoading =
        std::any_of(details.begin(), details.end(), [](const auto& d) { return d.second.isInProgress(); });
    state.hasError = std::any_of(details.begin(), details.end(), [](const auto& d) { return d.second.hasError(); });
    state.time = _clock.now();
    scheduleSystemStateUpdate();
}

void ProgressiveUINotifier::removeProvider(const QString& sourceName)
{
    _states.erase(sourceName);
    std::erase_if(_recent, [&](const ProgressDetail& d) { return d.sourceName == sourceName; });
    scheduleSystemStateUpdate();
    _logger.logI(QStringLiteral("ProgressiveUINotifier: Removed provider %1 from tracking").arg(sourceName));
}

void ProgressiveUINotifier::scheduleSystemStateUpdate()
{
    // Replacing the timer destroys the pending one, so its timeout never comes: reports at 0, 60
    // and 120 ms give one update at about 220 ms.
    _debounce = _clock.createTimer(this);
    _debounce->setSingleShot(true);
    connect(_debounce.get(), &glaze::Timer::timeout, this, &ProgressiveUINotifier::emitSystemStateUpdate);
    _debounce->start(kDebounceMs);
}

void ProgressiveUINotifier::emitSystemStateUpdate()
{
    SystemLoadingState system;
    // Copies the flags but shares each details map, so later reports still show through it.
    system.providers = _states;
    for (const auto& [name, state] : _states) {
        if (state.isComplete)
            ++system.completeProviders;
        system.isLoading = system.isLoading || state.isLoading;
    }
    system.time = _clock.now();
    _systemStream.add(std::move(system));
    Q_EMIT changed();
}

}  // namespace korvid
