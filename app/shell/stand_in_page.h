#pragma once

#include <QWidget>

#include <functional>

namespace korvid::shell {

// Stands in for a page of a subsystem that does not exist yet (the add-source forms, the community playlists,
// the acknowledgements): the page's name as its title; Back pops it. GUI thread only.
class StandInPage : public QWidget {
    Q_OBJECT
public:
    explicit StandInPage(const QString& name, QWidget* parent = nullptr);

    // What Return does on the page (the one action a stand-in offers, e.g. playing its item); none by default.
    void setAction(std::function<void()> action) { _action = std::move(action); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> _action;
};

}  // namespace korvid::shell
