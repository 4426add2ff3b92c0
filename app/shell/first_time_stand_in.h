#pragma once

#include <QWidget>

#include <functional>
#include <vector>

namespace korvid::shell {

class App;

// Stands in for the first-run screen until the rest of the onboarding screens exist: an opaque welcome panel with
// the "M3U Playlist" and "XStream API" cards, which open the add-source forms, and a button that opens the source
// chooser. Right/Down and Left/Up move between them, Return, Enter, Select or Space choose, a back key leaves as
// the first-run screen does. GUI thread only.
class FirstTime : public QWidget {
    Q_OBJECT
public:
    FirstTime(App& app, std::function<void()> addProvider, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void moveFocus(int step);
    void handleBackKey();

    App& _app;
    std::vector<QWidget*> _stops;  // the cards, then the chooser button
    bool _focusedOnce = false;
};

}  // namespace korvid::shell
