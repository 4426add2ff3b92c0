#pragma once

#include "glaze/ui/theme.h"

#include <QWidget>

namespace glaze {

// A plain container painted with one element's look from the window's theme (its focused look while it or its
// focus proxy has focus). Drawer panels, dialogs and snack bars are such boxes; screens use them for cards.
class ThemedBox : public QWidget {
    Q_OBJECT
public:
    explicit ThemedBox(ThemeElement element, QWidget* parent = nullptr);

    [[nodiscard]] ThemeElement element() const { return _element; }
    // Lays the content out inside the look's padding.
    void setContent(QWidget* content);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ThemeElement _element;
};

}  // namespace glaze
