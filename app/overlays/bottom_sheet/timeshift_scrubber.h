#pragma once

#include "app/overlays/bottom_sheet/track_control.h"

namespace korvid::overlays {

// The live sheet's archive scrubber: a header ("-<days>d", "TIMESHIFT" or "ARCHIVE AVAILABLE", "LIVE") over a slider
// of the archive window from its oldest end (0) to live (1). A release of the pointer reports the fraction snapped
// to hundredths. Focused: a blue frame and a blue thumb; in timeshift orange, else grey. GUI thread only.
class TimeshiftScrubber : public TrackControl {
    Q_OBJECT
public:
    explicit TimeshiftScrubber(QWidget* parent = nullptr);

    void setArchiveDays(qint64 days);
    void setTimeshift(bool timeshift);
    [[nodiscard]] bool isTimeshift() const { return _timeshift; }

protected:
    [[nodiscard]] QRectF trackRect() const override;
    [[nodiscard]] double releasedValue(double fraction) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 _days = 0;
    bool _timeshift = false;
};

}  // namespace korvid::overlays
