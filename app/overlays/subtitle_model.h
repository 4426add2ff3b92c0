#pragma once

#include <QObject>
#include <QString>

#include <vector>

namespace korvid::overlays {

// One timed subtitle. Nothing in the system makes one: the subtitles seen in the video come from the player.
struct SubtitleEntry {
    bool operator==(const SubtitleEntry&) const = default;
};

// The window's subtitle text drawn over the video, and its entries; both stay empty (the player draws the
// subtitles it is told to show). One per window, made before the first screen; GUI thread only. changed() is the
// listeners' notification.
class SubtitleModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] const QString& currentText() const { return _currentText; }
    [[nodiscard]] const std::vector<SubtitleEntry>& entries() const { return _entries; }

Q_SIGNALS:
    void changed();

private:
    QString _currentText;
    std::vector<SubtitleEntry> _entries;
};

}  // namespace korvid::overlays
