#pragma once

#include "app/widgets/prompt_button.h"
#include "app/widgets/two_button_prompt.h"

#include <memory>

class QLabel;
class QProgressBar;

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid {
class Logger;
}

namespace korvid::widgets {
class ImageLoader;
}  // namespace korvid::widgets

namespace korvid::playback {

// What the dialog shows of the episode it offers.
struct NextEpisodeContent {
    QString coverUrl;
    QString seriesName;
    QString seriesYear;
    QString seasonText;  // the next episode's season, as text
    QString episodeNum;  // its "episode_num"
    QString episodeTitle;
    bool operator==(const NextEpisodeContent&) const = default;
};

// The modal "Next Episode" offer: cover, series, season and episode, "Cancel" and "Play Now" (first focus), and
// optionally a ten-second countdown on the window's clock after which the episode plays by itself. Left and Right
// choose a button, Enter/Select answers it, Back cancels. It announces its end once through `closed` with
// "cancelled", "play_now" or "auto_played" and whether to play; its owner removes it. GUI thread only.
class NextEpisodeDialog : public widgets::TwoButtonPrompt {
    Q_OBJECT
public:
    static constexpr int kCountdownSeconds = 10;
    static constexpr int kCoverHeight = 180;
    static constexpr int kCoverDecodeWidth = 360;

    // loader: the window's image loader (null: the cover fails at once and shows its placeholder).
    NextEpisodeDialog(const glaze::Clock& clock, widgets::ImageLoader* loader, const Logger& logger,
                      NextEpisodeContent content, bool showCountdown, QWidget* parent = nullptr);
    ~NextEpisodeDialog() override;

    [[nodiscard]] int selectedButton() const { return chosen(); }
    [[nodiscard]] int secondsRemaining() const { return _secondsRemaining; }
    [[nodiscard]] bool countdownRunning() const;
    [[nodiscard]] QPushButton* cancelButton() const { return _cancel; }
    [[nodiscard]] QPushButton* playNowButton() const { return _playNow; }
    // Its route went away without an answer: the countdown stops and no answer follows.
    void abandon();

Q_SIGNALS:
    void closed(const QString& result, bool play);

protected:
    void paintEvent(QPaintEvent* event) override;
    void onAnswer(int index, bool byBack) override;

private:
    QWidget* buildCover(const QString& url, widgets::ImageLoader* loader);
    void tick();
    void finish(const QString& result, bool play);

    const Logger& _logger;
    std::unique_ptr<glaze::Timer> _countdown;
    widgets::PromptButton* _cancel = nullptr;
    widgets::PromptButton* _playNow = nullptr;
    QLabel* _countdownLine = nullptr;
    QProgressBar* _countdownBar = nullptr;
    int _secondsRemaining = kCountdownSeconds;
    bool _finished = false;
};

}  // namespace korvid::playback
