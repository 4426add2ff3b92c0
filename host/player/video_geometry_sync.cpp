#include "host/player/video_geometry_sync.h"

#include "glaze/clock.h"

#include <QEvent>

namespace korvid::host {

VideoGeometrySync::VideoGeometrySync(QWidget* container, const glaze::Clock& clock, std::function<void()> sync)
    : QObject(container),
      _container(container),
      _clock(clock),
      _sync(std::move(sync)),
      _pendingGeometryUpdate(clock.createTimer(this))
{
    _pendingGeometryUpdate->setSingleShot(true);
    connect(_pendingGeometryUpdate.get(), &glaze::Timer::timeout, this, &VideoGeometrySync::runSync);
    if (_container)
        _container->installEventFilter(this);
}

VideoGeometrySync::~VideoGeometrySync()
{
    if (_container)
        _container->removeEventFilter(this);
}

bool VideoGeometrySync::eventFilter(QObject* watched, QEvent* event)
{
    // Qt reports no live-resize phase, so every resize counts as one: a burst is spaced, a single resize is
    // followed at once.
    if (watched == _container && event->type() == QEvent::Resize)
        scheduleGeometrySync(true);
    return false;
}

void VideoGeometrySync::scheduleGeometrySync(bool isLiveResize)
{
    _pendingGeometryUpdate->stop();
    std::int64_t delayUs = 0;
    if (isLiveResize && _everSynced) {
        const std::int64_t elapsed = _clock.monotonicUs() - _lastGeometryUpdateUs;
        if (elapsed < kLiveResizeMinIntervalUs)
            delayUs = kLiveResizeMinIntervalUs - elapsed;
    }
    // A resize after a quiet moment is followed at once, so the video never lags one frame behind the window.
    if (delayUs == 0) {
        runSync();
        return;
    }
    // Rounded up, so the spacing is never shorter than 1/30 s.
    _pendingGeometryUpdate->start(static_cast<int>((delayUs + 999) / 1000));
}

void VideoGeometrySync::forceGeometrySync()
{
    _pendingGeometryUpdate->stop();
    runSync();
}

void VideoGeometrySync::runSync()
{
    _lastGeometryUpdateUs = _clock.monotonicUs();
    _everSynced = true;
    if (_container)
        _sync();
}

}  // namespace korvid::host
