#pragma once

#include "app/onboarding/first_time_metrics.h"
#include "app/widgets/page_symbols.h"
#include "glaze/ui/focus_scope.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid::onboarding {

// One way to add a source on the first-run screen: symbol, title and description. The focused card grows to
// 105 % (200 ms, ease-in-out, timed by the window's clock), takes the accent colour with a 2-pixel border, rises
// above its neighbours and shows its title in bold. Return, Enter, Select, Space and a click run its action.
// Its minimum size shows the whole text: no narrower than its longest word, as tall as its text needs at its width.
// GUI thread only.
class FirstTimeCard final : public QWidget, public glaze::Activatable {
    Q_OBJECT
public:
    FirstTimeCard(const glaze::Clock& clock, widgets::PageSymbol symbol, QString title, QString description,
                  std::function<void()> action, QWidget* parent = nullptr);
    ~FirstTimeCard() override;

    void setMetrics(const FirstTimeMetrics& metrics);
    // The height that shows the whole text at `width`.
    [[nodiscard]] int heightFor(int width) const;
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] QSize sizeHint() const override;
    void activate() override;
    [[nodiscard]] QString title() const { return _title; }
    // The drawn size over the resting size: 1 at rest, 1.05 once focused.
    [[nodiscard]] double growth() const { return _growth; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void animateTo(double growth);
    void onAnimationTick();
    [[nodiscard]] int narrowestWidth() const;
    [[nodiscard]] QFont textFont(int pointSize, bool bold) const;

    const glaze::Clock& _clock;
    widgets::PageSymbol _symbol;
    QString _title;
    QString _description;
    std::function<void()> _action;
    FirstTimeMetrics _metrics;
    std::unique_ptr<glaze::Timer> _animation;
    double _growth = 1;
    double _from = 1;
    double _to = 1;
    std::int64_t _startMs = 0;
    // The height the text needed at the last width, to tell the layout when it changes.
    int _heightForWidth = 0;
};

}  // namespace korvid::onboarding
