#pragma once

#include "app/overlays/bottom_sheet/track_control.h"

#include <QString>

namespace korvid::overlays {

// The live sheet's programme bar: how far the programme on air has run, 10 pixels high across the width, with its
// "<m> minutes left" label to the right (between arrows while focused). Its colour tells the state: light blue while
// dragged, blue while focused, orange in timeshift, the accent otherwise. GUI thread only.
class ProgrammeBar : public TrackControl {
    Q_OBJECT
public:
    explicit ProgrammeBar(QWidget* parent = nullptr);

    void setLabel(const QString& label);
    [[nodiscard]] const QString& label() const { return _label; }
    void setTimeshift(bool timeshift);

protected:
    [[nodiscard]] QRectF trackRect() const override;
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] int labelWidth() const;

    QString _label;
    bool _timeshift = false;
};

}  // namespace korvid::overlays
