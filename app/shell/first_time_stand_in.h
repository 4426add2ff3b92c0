#pragma once

#include <QWidget>

#include <functional>

namespace korvid::shell {

// Stands in for the first-run screen until the onboarding screens exist: an opaque welcome panel whose one
// button opens the source chooser. GUI thread only.
class FirstTime : public QWidget {
    Q_OBJECT
public:
    explicit FirstTime(std::function<void()> addProvider, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvid::shell
