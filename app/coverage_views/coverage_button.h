#pragma once

#include "app/coverage_views/coverage_look.h"
#include "glaze/ui/focus_scope.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace korvid::coverage_views {

// A button of the debug page's row. Return, Enter, Select, Space or a click run its action; every other key goes on
// to the page, which walks the buttons. The page marks the one it has chosen, drawn with the theme's blue border.
// Not a Qt button on purpose: the window's arrow-key focus would move those before the page sees a key.
class CoverageButton final : public QWidget, public glaze::Activatable {
    Q_OBJECT
public:
    CoverageButton(const QString& focusLabel, QString text, CoverageIcon icon, std::function<void()> action,
                   QWidget* parent = nullptr);

    void activate() override;
    void setChosen(bool chosen);
    [[nodiscard]] bool isChosen() const { return _chosen; }
    [[nodiscard]] const QString& text() const { return _text; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    CoverageIcon _icon;
    std::function<void()> _action;
    bool _chosen = false;
};

}  // namespace korvid::coverage_views
