#pragma once

#include <QDateTime>
#include <QLabel>

#include <functional>
#include <memory>

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid::guide {

// The guide's clock: the time in the locale's hour-and-minute form, first updated at the next whole minute after
// it was made and then every 60 s, all by the window's clock. At every full and half hour it asks for a rebuild
// of the guide, so the header and the rows move on. GUI thread only.
class GuideClock : public QLabel {
    Q_OBJECT
public:
    GuideClock(const glaze::Clock& clock, std::function<void()> rebuild, QWidget* parent = nullptr);
    ~GuideClock() override;

    [[nodiscard]] const QDateTime& shownTime() const { return _shown; }

private:
    void tick();

    const glaze::Clock& _clock;
    std::function<void()> _rebuild;
    QDateTime _shown;
    std::unique_ptr<glaze::Timer> _timer;
};

}  // namespace korvid::guide
