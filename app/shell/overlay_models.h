#pragma once

#include <QObject>
#include <QString>

namespace korvid::shell {

// The observable models drawn over the video that must exist before any screen; the overlays that show them
// come later. One of each per window; GUI thread only.
class SubtitleModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

class BufferingIndicatorModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    [[nodiscard]] bool isVisible() const { return _visible; }

private:
    bool _visible = false;
};

}  // namespace korvid::shell
