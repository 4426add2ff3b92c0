#pragma once

#include "glaze/ui/theme.h"

#include <QPushButton>

namespace korvid::widgets {

// A text button of a prompt whose own keys choose between its buttons: painted with the theme's look of its kind
// (AcceptButton, DeclineButton), in the focused look while it is the chosen one, whichever widget holds focus.
// GUI thread only.
class PromptButton : public QPushButton {
public:
    PromptButton(const QString& text, glaze::ThemeElement element, QWidget* parent);

    void setChosen(bool chosen);
    [[nodiscard]] bool isChosen() const { return _chosen; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] const glaze::ElementLook& look() const;

    glaze::ThemeElement _element;
    bool _chosen = false;
};

}  // namespace korvid::widgets
