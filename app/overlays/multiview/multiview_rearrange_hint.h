#pragma once

#include <QLabel>

namespace korvid::overlays::multiview {

// The hint shown while rearranging: centred white text in a dark, translucent rounded box. GUI thread only.
class MultiViewRearrangeHint : public QLabel {
    Q_OBJECT
public:
    explicit MultiViewRearrangeHint(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvid::overlays::multiview
