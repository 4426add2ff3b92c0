#pragma once

#include <QWidget>

namespace korvid::shell {

// Stands in for a page of a subsystem that does not exist yet (the add-source forms, the community playlists,
// the acknowledgements): the page's name as its title; Back pops it. GUI thread only.
class StandInPage : public QWidget {
    Q_OBJECT
public:
    explicit StandInPage(const QString& name, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace korvid::shell
