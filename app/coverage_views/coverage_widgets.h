#pragma once

#include "app/coverage_views/coverage_look.h"

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QString>

namespace korvid::coverage_views {

// One of the views' icons in a colour: the signal icons as bars (one, two or three of three filled), the others as
// their symbol. GUI thread only.
class CoverageIconView final : public QWidget {
    Q_OBJECT
public:
    CoverageIconView(CoverageIcon icon, const QColor& colour, int size, QWidget* parent = nullptr);

    void setIcon(CoverageIcon icon, const QColor& colour);
    [[nodiscard]] CoverageIcon icon() const { return _icon; }
    [[nodiscard]] QColor colour() const { return _colour; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CoverageIcon _icon;
    QColor _colour;
};

// A box of the views: the theme's card look, or a tint of a colour (the warning box).
class CoverageCardFrame final : public QFrame {
    Q_OBJECT
public:
    explicit CoverageCardFrame(QWidget* parent = nullptr, const QColor& tint = {});

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _tint;
};

[[nodiscard]] QColor labelColour(const QLabel* label);
// An icon for the header and buttons, drawn from the icon's symbol.
QIcon symbolIcon(CoverageIcon icon, const QColor& colour);

}  // namespace korvid::coverage_views
