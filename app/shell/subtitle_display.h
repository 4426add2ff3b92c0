#pragma once

#include <QWidget>

namespace korvid::shell {

// The video layer: a transparent body through which the host's video shows. The subtitles drawn over the video
// belong to the playback overlays, which fill this layer when they exist. GUI thread only.
class SubtitleDisplay : public QWidget {
    Q_OBJECT
public:
    explicit SubtitleDisplay(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("SubtitleDisplay"));
        setAttribute(Qt::WA_TranslucentBackground);
    }
};

}  // namespace korvid::shell
