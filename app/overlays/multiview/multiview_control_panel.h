#pragma once

#include "app/overlays/multiview/multiview_panel_action.h"

#include <QWidget>

#include <array>
#include <functional>

namespace korvid::overlays::multiview {

class PanelButton;

// The multi-view action panel: one row of six buttons ("Add Program", "Replace", "Remove", "Rearrange",
// "Full Screen", "Info") 12 px apart in a dark, translucent rounded box. Each shows its icon and label in white on
// a blue-grey background, or grey at half opacity while its action cannot run; the chosen one carries a white
// frame. A click on a usable button runs its action; the keyboard is the overlay's. GUI thread only.
class MultiViewControlPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 12;

    explicit MultiViewControlPanel(std::function<void(PanelActionType)> onAction, QWidget* parent = nullptr);

    void setState(int tileCount, bool activeIsPrimary, int panelIndex);
    [[nodiscard]] PanelButton* button(int position) const { return _buttons.at(static_cast<std::size_t>(position)); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::array<PanelButton*, kPanelActionCount> _buttons{};
};

// One button of the panel (buildButton).
class PanelButton : public QWidget {
    Q_OBJECT
public:
    PanelButton(QString label, PanelActionType type, std::function<void()> onClick, QWidget* parent = nullptr);

    [[nodiscard]] const QString& label() const { return _label; }
    [[nodiscard]] PanelActionType type() const { return _type; }
    [[nodiscard]] bool isUsable() const { return _usable; }
    [[nodiscard]] bool isChosen() const { return _chosen; }
    void setLook(bool usable, bool chosen);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintIcon(QPainter& painter, const QRectF& box, const QColor& colour) const;

    QString _label;
    PanelActionType _type;
    std::function<void()> _onClick;
    bool _usable = true;
    bool _chosen = false;
};

}  // namespace korvid::overlays::multiview
