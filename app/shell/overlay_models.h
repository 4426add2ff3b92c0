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

}  // namespace korvid::shell
