#pragma once

#include "app/overlays/bottom_sheet/vod_icons.h"

#include <QString>
#include <QWidget>

#include <array>

namespace korvid::overlays {

// One control of the VOD sheet's row: its picture, blue while highlighted and white otherwise, and a count badge at
// its top right when the count is above 0. It is the control's focus node; keys go on to the sheet. GUI thread only.
class VodButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 35;

    VodButton(VodIcon icon, const QString& debugLabel, QWidget* parent = nullptr);

    void setIcon(VodIcon icon);
    void setHighlighted(bool highlighted);
    void setCount(int count);
    [[nodiscard]] int count() const { return _count; }
    [[nodiscard]] bool isHighlighted() const { return _highlighted; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    VodIcon _icon;
    bool _highlighted = false;
    int _count = 0;
};

// The VOD sheet's control row: the movie picture, the ten controls in index order 5 px apart (Stop and its gap only
// while playback is not stopped), and the title column ("Watching:" over the title, cut with an ellipsis; painted
// as plain text). GUI thread only.
class VodControlRow : public QWidget {
    Q_OBJECT
public:
    enum Index { Menus, Search, Rewind, PlayPause, Stop, FastForward, Audio, Subtitles, Settings, NextEpisode, Count };

    VodControlRow(const QString& title, QWidget* parent = nullptr);

    [[nodiscard]] VodButton* button(int index) const { return _buttons.at(static_cast<size_t>(index)); }
    // -1 (the bar) highlights none.
    void setHighlighted(int index);
    void setPlayerState(bool playing, bool stopped);
    void setBadges(int audio, int subtitles);

Q_SIGNALS:
    void clicked(int index);

private:
    std::array<VodButton*, Count> _buttons{};
};

}  // namespace korvid::overlays
