#pragma once

#include <QWidget>

namespace korvid::host {

// The 30 px bar along the top of every window, above the window's content container. GUI thread only.
class CustomTitleBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 30;

    explicit CustomTitleBarView(QWidget* parent = nullptr);
};

}  // namespace korvid::host
