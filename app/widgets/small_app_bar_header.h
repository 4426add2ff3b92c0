#pragma once

#include <QColor>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QToolButton;

namespace korvid::widgets {

// The colours of the header bar (back arrow white, opaque 0xFF161B22 background, blue icon, white title).
struct HeaderColours {
    QColor backIcon = Qt::white;
    QColor background = QColor(0xFF161B22);
    QColor icon = QColor(0x21, 0x96, 0xF3);
    QColor title = Qt::white;
};

// The compact header bar of full-page screens: back button, icon, title (one line, cut with an ellipsis) and
// optional actions at their natural width. Its height follows the window: 44 in compact mode (shortest side below
// 600 and wider than high), else 56 plus the top safe-area inset (none on the desktop). GUI thread only.
class SmallAppBarHeader : public QWidget {
    Q_OBJECT
public:
    SmallAppBarHeader(const QIcon& icon, std::function<void()> back, const QString& title,
                      std::vector<QWidget*> actions = {}, HeaderColours colours = {}, QWidget* parent = nullptr);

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

    QToolButton* _back = nullptr;
    QLabel* _icon = nullptr;
    QLabel* _title = nullptr;
    QIcon _iconSource;
    QString _titleText;
    HeaderColours _colours;
    QPointer<QWidget> _watched;
    int _height = 56;
};

}  // namespace korvid::widgets
