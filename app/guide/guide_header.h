#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

namespace glaze {
class Clock;
}

namespace korvid::guide {

class GuideClock;

// The guide's time header: the clock over the channel column, then one cell per half-hour column, the first at
// the half hour now running. GUI thread only.
class GuideHeader : public QWidget {
    Q_OBJECT
public:
    GuideHeader(const glaze::Clock& clock, std::function<void()> rebuild, QWidget* parent = nullptr);

    // The columns for the window's width and the present half hour.
    void refresh();
    [[nodiscard]] const QStringList& times() const { return _times; }
    [[nodiscard]] GuideClock* clock() const { return _clockLabel; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const glaze::Clock& _clock;
    GuideClock* _clockLabel = nullptr;
    QStringList _times;
};

}  // namespace korvid::guide
