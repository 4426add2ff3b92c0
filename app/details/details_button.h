#pragma once

#include <QAbstractButton>

namespace korvid::details {

// A filled button of the detail pages, painted from the window's theme: the colour of its role (green once the
// item is watched), a darker shade with a white border while focused. Keys pass on to the page, which moves the
// focus and answers OK itself. GUI thread only.
class DetailsButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Role { Play, Secondary, Text };

    DetailsButton(const QString& text, Role role, QWidget* parent = nullptr);

    void setWatchedLook(bool watched);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    Role _role;
    bool _watched = false;
};

}  // namespace korvid::details
