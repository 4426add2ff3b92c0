#pragma once

#include <QPushButton>

namespace korvid::browse {

// A text button of a page's top bar, painted with the theme's bar-button look: lit (the cursor or the current
// choice) in the focused look, else plain. Keys never focus it; the page moves the light. GUI thread only.
class BarButton : public QPushButton {
public:
    BarButton(const QString& text, QWidget* parent);

    void setLit(bool lit);
    [[nodiscard]] bool isLit() const { return _lit; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QFont litFont() const;

    bool _lit = false;
};

}  // namespace korvid::browse
