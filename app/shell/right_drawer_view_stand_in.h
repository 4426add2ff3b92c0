#pragma once

#include <QWidget>

#include <functional>

namespace korvid::shell {

// Stands in for the main menu of the end drawer until the browsing screens exist: "Add Provider" opens the
// source chooser, "Reset App" runs the main screen's reset. GUI thread only.
class RightDrawerView : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> resetApp;
        std::function<void()> handleCategories;
        std::function<void()> addProvider;
    };

    explicit RightDrawerView(Callbacks callbacks, QWidget* parent = nullptr);

private:
    Callbacks _callbacks;
};

}  // namespace korvid::shell
