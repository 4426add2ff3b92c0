#pragma once

#include <QWidget>

namespace korvid::details {

// A button of the detail pages, painted from the window's theme: the colour of its role (green once the item is
// watched), a darker shade with a white border while focused. It is no QAbstractButton, so the window's arrow-key
// focus leaves it alone: the page moves the focus and answers OK itself. GUI thread only.
class DetailsButton : public QWidget {
    Q_OBJECT
public:
    enum class Role { Play, Secondary, Text };

    DetailsButton(const QString& text, Role role, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const { return _text; }
    void setText(const QString& text);
    void setWatchedLook(bool watched);
    void click() { Q_EMIT clicked(); }
    [[nodiscard]] QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString _text;
    Role _role;
    bool _watched = false;
};

}  // namespace korvid::details
