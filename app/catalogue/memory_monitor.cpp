/*
 * Samples the process's resident memory on a timer, keeps a short history and turns it into
 * callback runs. Each tick reaches checkMemoryUsage(), which reads one sample, appends it to
 * _samples, compares it with two thresholds and then asks getMemoryTrend() whether growth is fast.
 * The outcomes end in runCallbacks(), which walks the lists filled by the two register functions.
 * No sample is taken until startMonitoring() runs; a callback registered after that call misses
 * the immediate first check.
 */
#include "app/catalogue/memory_monitor.h"

#include "glaze/guarded_task.h"
#include "app/foundation/log/logger.h"

#include "glaze/clock.h"
#include "glaze/process_heap.h"

#include <QFile>

#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <stdexcept>

namespace korvid {

namespace {

QString mebibytes(std::int64_t bytes)
{
    // One decimal is kept, so 524'288'000 bytes reads "500.0".
    return QString::number(static_cast<double>(bytes) / 1'048'576.0, 'f', 1);
}

double meanOf(std::deque<MemorySnapshot>::const_iterator from, std::deque<MemorySnapshot>::const_iterator to)
{
    // The range must not be empty, since the sum is divided by its length; getMemoryTrend() passes
    // exactly five samples each time.
    const double sum = std::accumulate(
        from, to, 0.0, [](double acc, const MemorySnapshot& s) { return acc + static_cast<double>(s.residentBytes); });
    return sum / static_cast<double>(std::distance(from, to));
}

}  // namespace

QString MemorySnapshot::toString() const
{
    return QStringLiteral("MemorySnapshot(RSS: %1MB, Heap: 0.0/0.0MB)").arg(mebibytes(residentBytes));
}

QString memoryTrendText(MemoryTrend trend)
{
    switch (trend) {
        case MemoryTrend::increasing:
            return QStringLiteral("MemoryTrend.increasing");
        case MemoryTrend::decreasing:
            return QStringLiteral("MemoryTrend.decreasing");
        case MemoryTrend::stable:
            break;
    }
    return QStringLiteral("MemoryTrend.stable");
}

std::int64_t readResidentSetSize()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open /proc/self/statm");
    // The file holds page counts separated by spaces, and the second one is the resident size.
    // value(1) gives an empty text when that field is absent, so short input ends in the throw
    // below instead of an out-of-range access.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    bool ok = false;
    const qint64 pages = fields.value(1).trimmed().toLongLong(&ok);
    if (!ok)
        throw std::runtime_error("unreadable /proc/self/statm");
    // The count is in pages: with 4096-byte pages, 25'600 of them make 104'857'600 bytes, or 100
    // MiB.
    return pages * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
}

MemoryMonitor::MemoryMonitor(const glaze::Clock& clock, const Logger& logger, Reader reader)
    : _clock(clock), _logger(logger), _reader(std::move(reader))
{
}

// Defined here because the header only forward-declares glaze::Timer, and the unique_ptr needs the
// complete type to delete it.
MemoryMonitor::~MemoryMonitor() = default;

MemoryMonitor& MemoryMonitor::process()
{
    // Process-wide by design: one sampler serves every window of the process. Made once and never destroyed, so
    // no window's exit can pull it from under another window.
    static const glaze::SystemClock* clock = new glaze::SystemClock;
    // The order counts: the logger is built on the clock, and the monitor keeps references to
    // both.
    static const Logger* logger = new Logger(*clock);
    static MemoryMonitor* monitor = new MemoryMonitor(*clock, *logger);
    return *monitor;
}

void MemoryMonitor::startMonitoring()
{
    if (_monitoring)
        return;
    // Set before the first check, so that a callback which calls startMonitoring() again returns
    // at once and makes no second timer.
    _monitoring = true;
    _logger.logI(QStringLiteral("MemoryMonitor: Starting memory monitoring"));
    _timer = _clock.createTimer(this);
    connect(_timer.get(), &glaze::Timer::timeout, this, [this] { checkMemoryUsage(); });
    _timer->start(kSampleIntervalMs);
    // Without this the first sample would come only after a whole interval.
    checkMemoryUsage();
}

void MemoryMonitor::addRegistration(std::vector<Registration>& list, QObject* owner, Callback callback,
                                    const Logger* errorLog)
{
    list.push_back({owner, std::move(callback), errorLog});
    // A closed window's callbacks must not run against its freed state.
    connect(owner, &QObject::destroyed, this, [this] {
        // Qt clears QPointers before it emits destroyed(), so the dying owner already reads as
        // null here and all its registrations go together.
        auto gone = [](const Registration& r) {
            return r.owner.isNull();
        };
        std::erase_if(_lowCallbacks, gone);
        std::erase_if(_criticalCallbacks, gone);
    });
}

void MemoryMonitor::registerLowMemoryCallback(QObject* owner, Callback callback, const Logger* errorLog)
{
    addRegistration(_lowCallbacks, owner, std::move(callback), errorLog);
}

void MemoryMonitor::registerCriticalMemoryCallback(QObject* owner, Callback callback, const Logger* errorLog)
{
    addRegistration(_criticalCallbacks, owner, std::move(callback), errorLog);
}

MemorySnapshot MemoryMonitor::getCurrentMemoryUsage() const
{
    try {
        return {_reader()};
    } catch (...) {
        _logger.logE(QStringLiteral("MemoryMonitor: Error getting memory usage: ") +
                     glaze::describeException(std::current_exception()));
        // A failed read becomes a zero sample. checkMemoryUsage() stores it like any other, so it
        // triggers no threshold but does lower the mean used for the trend.
        return {};
    }
}

MemoryTrend MemoryMonitor::getMemoryTrend() const
{
    const std::size_t n = _samples.size();
    if (n < 2)
        return MemoryTrend::stable;
    if (n < 10)
        return MemoryTrend::stable;  // the older group (samples n-10 .. n-6) is empty
    // Compares the mean of the newest five samples with that of the five before them. Means of 120
    // MiB and 100 MiB give a change of 0.2, which counts as increasing; 110 against 100 gives 0.1
    // and stays stable.
    const double recent = meanOf(_samples.end() - 5, _samples.end());
    const double older = meanOf(_samples.end() - 10, _samples.end() - 5);
    // Guards the division below when the older five reads all failed.
    if (older == 0)
        return MemoryTrend::stable;
    const double change = (recent - older) / older;
    if (change > 0.15)
        return MemoryTrend::increasing;
    if (change < -0.15)
        return MemoryTrend::decreasing;
    return MemoryTrend::stable;
}

void MemoryMonitor::checkMemoryUsage()
{
    const MemorySnapshot snapshot = getCurrentMemoryUsage();
    // Stored before the trend is asked for, so the trend includes this reading.
    _samples.push_back(snapshot);
    if (_samples.size() > kMaxSamples)
        _samples.pop_front();
    const std::int64_t size = snapshot.residentBytes;
    _logger.logD(QStringLiteral("MemoryMonitor: Current memory usage: %1MB").arg(mebibytes(size)));
    if (size > kCriticalBytes) {
        _logger.logW(QStringLiteral("MemoryMonitor: Critical memory usage detected: %1MB").arg(mebibytes(size)));
        runCriticalActions();
    } else if (size > kHighBytes) {
        _logger.logW(QStringLiteral("MemoryMonitor: High memory usage detected: %1MB").arg(mebibytes(size)));
        runLowMemoryActions();
    }
    // A separate test, not another else branch: above the high threshold with fast growth, the
    // low-memory callbacks run twice in one tick, so they must bear being repeated.
    if (getMemoryTrend() == MemoryTrend::increasing && size > kHighBytes) {
        _logger.logW(QStringLiteral("MemoryMonitor: Rapidly increasing memory usage detected"));
        runLowMemoryActions();
    }
}

void MemoryMonitor::runCallbacks(const std::vector<Registration>& list, const QString& errorPrefix)
{
    // A pass runs over the callbacks registered when it began; one registered by a callback waits for the next.
    const std::vector<Registration> snapshot = list;
    for (const Registration& registration : snapshot) {
        // An earlier callback in this pass may have destroyed this owner; the copied list still
        // holds the entry, but its QPointer is null by now.
        if (registration.owner.isNull())
            continue;
        try {
            registration.callback();
        } catch (...) {
            const Logger& log = registration.errorLog ? *registration.errorLog : _logger;
            log.logE(errorPrefix + glaze::describeException(std::current_exception()));
        }
    }
}

void MemoryMonitor::runLowMemoryActions()
{
    _logger.logI(QStringLiteral("MemoryMonitor: Triggering low memory actions"));
    runCallbacks(_lowCallbacks, QStringLiteral("MemoryMonitor: Error in low memory callback: "));
}

// Critical usage implies low memory too, so both lists run, critical first. The heap release comes
// last so that it can return what the callbacks have just freed.
void MemoryMonitor::runCriticalActions()
{
    _logger.logI(QStringLiteral("MemoryMonitor: Triggering critical memory actions"));
    runCallbacks(_criticalCallbacks, QStringLiteral("MemoryMonitor: Error in critical memory callback: "));
    runLowMemoryActions();
    // The nearest thing to a collection here: hand freed heap pages back to the system.
    _logger.logD(QStringLiteral("MemoryMonitor: Forcing garbage collection"));
    glaze::releaseFreedHeap();
}

}  // namespace korvid
