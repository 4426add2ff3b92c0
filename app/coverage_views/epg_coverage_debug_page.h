#pragma once

#include "app/coverage_views/coverage_view_services.h"

#include <QWidget>

#include <array>
#include <memory>

class QScrollArea;

namespace glaze {
class KeyRepeat;
}

namespace korvid::widgets {
class ScrollAnimation;
}  // namespace korvid::widgets

namespace korvid::coverage_views {

class CoverageButton;
class CoverageReports;
class EpgCoverageIndicator;

// The coverage debug page: the coverage card, the tracker's report, a card per source and three buttons, "Force EPG
// Update" (closes the page, the update goes on), "Reset All Baselines" and "Refresh Coverage". Opening it checks the
// coverage. Keys: Up and Down scroll the body by 100 px (held, ten steps a second); Down at its end goes to the
// first button, Left and Right walk the buttons, Up leaves them; Back leaves the buttons, then closes the page.
// A page of the window's navigator; GUI thread only.
class EpgCoverageDebugPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScrollStep = 100;
    static constexpr int kScrollMs = 200;
    static constexpr int kForceToastMs = 5000;
    static constexpr int kResetToastMs = 3000;
    static constexpr int kRefreshToastMs = 2000;

    explicit EpgCoverageDebugPage(CoverageViewServices services, QWidget* parent = nullptr);
    ~EpgCoverageDebugPage() override;

    // -1 while no button has the keys, else 0 (force update), 1 (reset baselines) or 2 (refresh coverage).
    [[nodiscard]] int focusedButton() const { return _focusedButton; }
    [[nodiscard]] CoverageButton* button(int index) const { return _buttons.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] EpgCoverageIndicator* indicator() const { return _indicator; }
    [[nodiscard]] CoverageReports* reports() const { return _reports; }
    [[nodiscard]] QScrollArea* body() const { return _body; }

    void forceUpdate();
    void resetBaselines();
    void refreshCoverage();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void closePage();
    void scrollStep(int key);
    void focusButton(int index);
    void leaveButtons();

    CoverageViewServices _services;
    QScrollArea* _body = nullptr;
    EpgCoverageIndicator* _indicator = nullptr;
    CoverageReports* _reports = nullptr;
    std::array<CoverageButton*, 3> _buttons{};
    widgets::ScrollAnimation* _scroll = nullptr;
    std::unique_ptr<glaze::KeyRepeat> _repeat;
    int _focusedButton = -1;
    bool _opened = false;
};

}  // namespace korvid::coverage_views
