#pragma once

#include <QWidget>

namespace korvid::shell {

// What stands for the main app until the main screen exists: an opaque panel with the product name, so a
// person (or a screenshot) can tell it from the transparent loading screen.
class MainAppPlaceholder : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kBackground = 0xFF1E2A38;

    explicit MainAppPlaceholder(QWidget* parent = nullptr);
};

}  // namespace korvid::shell
