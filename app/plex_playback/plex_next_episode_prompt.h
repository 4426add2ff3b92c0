#pragma once

#include "app/widgets/two_button_prompt.h"

#include <QString>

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
class PlexNextEpisodePrompt : public widgets::TwoButtonPrompt {
    Q_OBJECT
public:
    explicit PlexNextEpisodePrompt(const PlexNextEpisodeText& text, QWidget* parent = nullptr);

    [[nodiscard]] bool playNowChosen() const { return chosen() == 1; }

Q_SIGNALS:
    void answered(bool play);

protected:
    void paintEvent(QPaintEvent* event) override;
    void onAnswer(int index, bool byBack) override;
};

}  // namespace korvid::plex
