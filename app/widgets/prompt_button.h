#pragma once

#include "glaze/ui/theme.h"

#include <QPushButton>

#include <optional>

namespace korvid::widgets {

// A text button of a prompt or dialog whose keys choose between its buttons, painted in the focused look while it
// is the chosen one (whichever widget holds focus) and in the disabled look while disabled. A prompt's buttons take
// the theme's look of their kind (AcceptButton, DeclineButton); a dialog's text buttons are plain text on the
// dialog's dark box, the chosen one on the theme's faint blue highlight and framed in its info blue, so that a
// keyboard user sees which one OK answers. GUI thread only.
class PromptButton : public QPushButton {
public:
    PromptButton(const QString& text, glaze::ThemeElement element, QWidget* parent);
    // A dialog's text button.
    static PromptButton* dialogButton(const QString& text, QWidget* parent);

    void setChosen(bool chosen);
    [[nodiscard]] bool isChosen() const { return _chosen; }
    // Its label in this colour instead of the look's (a danger colour, or the text colour of a light alert).
    void setTextColour(const QColor& colour);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PromptButton(const QString& text, std::optional<glaze::ThemeElement> element, QWidget* parent);

    [[nodiscard]] glaze::ElementLook look() const;

    std::optional<glaze::ThemeElement> _element;  // none: a dialog's text button
    bool _chosen = false;
    QColor _textColour;  // invalid: the look's
};

}  // namespace korvid::widgets
