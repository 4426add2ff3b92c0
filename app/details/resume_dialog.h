#pragma once

#include <QWidget>

namespace korvid::widgets {
class PromptButton;
}

namespace korvid::details {

// "Resume playback?": "Resume" (focused first) and "Start Over". It answers once through `answered` (true to
// resume); Back resumes. Left/Up and Right/Down choose, OK answers; other keys pass on. GUI thread only.
class ResumeDialog : public QWidget {
    Q_OBJECT
public:
    explicit ResumeDialog(const QString& positionText, QWidget* parent = nullptr);

    [[nodiscard]] widgets::PromptButton* resumeButton() const { return _resume; }
    [[nodiscard]] widgets::PromptButton* startOverButton() const { return _startOver; }
    [[nodiscard]] bool resumeChosen() const;

Q_SIGNALS:
    void answered(bool resume);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void choose(bool resume);
    void answer(bool resume);

    widgets::PromptButton* _resume = nullptr;
    widgets::PromptButton* _startOver = nullptr;
    bool _answered = false;
};

}  // namespace korvid::details
