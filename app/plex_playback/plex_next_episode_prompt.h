#pragma once

#include <QString>
#include <QWidget>

namespace korvid::widgets {
class PromptButton;
}

namespace korvid::plex {

// What the prompt says: the series, the episode just watched and the one offered (codes may be empty).
struct PlexNextEpisodeText {
    QString seriesName;
    QString currentCode;
    QString nextCode;
    bool automatic = false;  // raised near the end by itself: a line tells the user it closes when the episode ends
};

// The modal "Next Episode" prompt of a Plex series: "Cancel" and "Play Now" (the first choice). Left and Right
// choose a button, Return/Enter answers, Escape/Backspace cancel. It has no timer. It announces its answer once
// through `answered`; its owner removes it. Names are shown as plain text. GUI thread only.
class PlexNextEpisodePrompt : public QWidget {
    Q_OBJECT
public:
    explicit PlexNextEpisodePrompt(const PlexNextEpisodeText& text, QWidget* parent = nullptr);

    [[nodiscard]] bool playNowChosen() const { return _playNowChosen; }

Q_SIGNALS:
    void answered(bool play);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(bool playNow);
    void answer(bool play);

    widgets::PromptButton* _cancel = nullptr;
    widgets::PromptButton* _playNow = nullptr;
    bool _playNowChosen = true;
    bool _answered = false;
};

}  // namespace korvid::plex
