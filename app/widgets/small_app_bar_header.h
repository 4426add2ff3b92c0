#pragma once

#include "app/widgets/back_button.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace korvid::widgets {

// The compact header bar of full-page screens: back button, icon (none for a page without one), title (one line, cut
// with an ellipsis) and optional actions at their natural width, on the theme's page-header background with the icon
// in its info blue. Its
// height follows the window: 44 in compact mode (shortest side below 600 and wider than high), else 56 plus the top
// safe-area inset (none on the desktop). GUI thread only.
class SmallAppBarHeader : public QWidget {
    Q_OBJECT
public:
    SmallAppBarHeader(const std::optional<QIcon>& icon, std::function<void()> back, const QString& title,
                      std::vector<QWidget*> actions = {}, QWidget* parent = nullptr);

    static bool isCompact(const QSize& window);
    static int heightFor(const QSize& window, int topInset = 0);

    [[nodiscard]] QToolButton* backButton() const { return _back; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    BackButton* _back = nullptr;
    QLabel* _icon = nullptr;
    QLabel* _title = nullptr;
    QIcon _iconSource;
    QString _titleText;
    QPointer<QWidget> _watched;
    int _height = 56;
};

}  // namespace korvid::widgets
