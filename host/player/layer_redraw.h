#pragma once

#include <QWidget>

namespace korvid::host {

// Makes the window draw every layer again over its parent's whole area. Qt's window buffer counts the opaque
// children of a view drawn with an opacity effect as covering what lies below, so an update() under such a view
// never reaches the screen there. Hiding a child drops the buffer's copy of its area whatever covers it: this
// empty child, which follows its parent's size and takes no input, is shown and hidden again for that. GUI thread.
class LayerRedraw : public QWidget {
    Q_OBJECT
public:
    explicit LayerRedraw(QWidget* parent);

    void redrawAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace korvid::host
