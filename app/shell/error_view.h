#pragma once

#include <QWidget>

namespace korvid::shell {

// What stands in place of a part of the screen whose build failed: black, full size, a red error mark, "An error
// occurred" and "Please restart the app". GUI thread only.
class ErrorView : public QWidget {
    Q_OBJECT
public:
    explicit ErrorView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvid::shell
