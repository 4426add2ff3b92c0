#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid::host {

// Keeps a window's video views over the video area: every resize of the container leads to a sync, at least
// 1/30 s after the previous one began (a resize burst from dragging the window's edge gives about 30 syncs a
// second and one after the last resize); a forced sync runs at once. Delays run on the window's clock.
// GUI thread only.
class VideoGeometrySync : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kLiveResizeMinIntervalUs = 1'000'000 / 30;

    // sync lays the video out for the container's current size.
    VideoGeometrySync(QWidget* container, const glaze::Clock& clock, std::function<void()> sync);
    ~VideoGeometrySync() override;

    // Syncs now when the last sync began at least 1/30 s ago (or isLiveResize is false), else schedules one for
    // then; a sync already scheduled is replaced.
    void scheduleGeometrySync(bool isLiveResize);
    // Runs a sync now; a scheduled one is dropped.
    void forceGeometrySync();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void runSync();

    QPointer<QWidget> _container;
    const glaze::Clock& _clock;
    std::function<void()> _sync;
    std::unique_ptr<glaze::Timer> _pendingGeometryUpdate;
    std::int64_t _lastGeometryUpdateUs = 0;
    bool _everSynced = false;
};

}  // namespace korvid::host
