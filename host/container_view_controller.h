#pragma once

#include <QPointer>
#include <QWidget>

namespace korvid::host {

// Hosts a window's transparent UI view over the video host layer: the video host (where the player bridge puts
// its video view) fills the container at the back, the UI view fills it in front, so the video shows through
// wherever the UI draws nothing. GUI thread only.
class ContainerViewController : public QWidget {
    Q_OBJECT
public:
    // embedGlaze: whether the UI view is embedded; every window passes true.
    ContainerViewController(QWidget* glazeView, bool embedGlaze, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* glazeView() const { return _glazeView; }
    [[nodiscard]] QWidget* videoHost() const { return _videoHost; }

    // Puts the UI view into this container (again, if it was taken out), filling it, visible and frontmost.
    void embedGlazeView();
    // Makes sure the UI view is embedded and in front of the video; safe to call any number of times.
    void bringGlazeToFront();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> _glazeView;
    QWidget* _videoHost = nullptr;
    const bool _embedGlaze;
};

}  // namespace korvid::host
