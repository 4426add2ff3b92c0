#pragma once

#include "glaze/ui/keys.h"

#include <QPushButton>
#include <QWidget>

#include <array>

class QBoxLayout;

namespace korvid::widgets {

// A prompt that asks one question with two buttons side by side under its lines, the first the one that declines.
// Its keys, on the prompt and on a focused button alike: Left chooses the first button, Right the second, OK
// answers the chosen one and Back the first; a button that takes focus becomes the chosen one, and a click
// answers its button. It answers once, through onAnswer. Key repeats never act. GUI thread only.
class TwoButtonPrompt : public QWidget {
    Q_OBJECT
public:
    struct Keys {
        int firstChoice = 1;                                   // the button chosen when the prompt opens
        glaze::SpaceKey space = glaze::SpaceKey::NotActivate;  // whether Space is an OK key
        bool holdsOtherKeys = false;  // other keys and repeats stop here instead of going on to the window
    };

    [[nodiscard]] int chosen() const { return _chosen; }
    [[nodiscard]] QPushButton* button(int index) const { return _buttons.at(static_cast<std::size_t>(index)); }

protected:
    TwoButtonPrompt(Keys keys, QWidget* parent);

    // Puts the two buttons in a row at the end of column, right-aligned, and chooses the first choice.
    void addButtons(QPushButton* decline, QPushButton* accept, QBoxLayout* column);
    // Shows which button is chosen; by default the prompt buttons' focused look.
    virtual void showChoice(int index);
    // The answer: the button's index, and whether Back gave it. Called once.
    virtual void onAnswer(int index, bool byBack) = 0;

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(int index);
    void answer(int index, bool byBack);

    Keys _keys;
    std::array<QPushButton*, 2> _buttons{};
    int _chosen = 0;
    bool _answered = false;
};

}  // namespace korvid::widgets
