#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class QScrollBar;

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid::epg_coverage {

// Moves a scroll bar to a target over 200 ms with an ease-out curve, timed by the window's clock; a new target
// starts from where the bar stands. GUI thread only.
class EasedScroll final : public QObject {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 200;

    EasedScroll(QScrollBar* bar, const glaze::Clock& clock, QObject* parent = nullptr);
    ~EasedScroll() override;

    // Scrolls by pixels from the bar's position, within its range.
    void scrollBy(int pixels);
    [[nodiscard]] bool isRunning() const;

private:
    void frame();

    QPointer<QScrollBar> _bar;
    const glaze::Clock& _clock;
    std::unique_ptr<glaze::Timer> _timer;
    int _from = 0;
    int _to = 0;
    qint64 _startMs = 0;
};

}  // namespace korvid::epg_coverage
