#pragma once

#include "glaze/ui/overlay_surface.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace glaze {

struct BottomSheetOptions {
    QColor background;   // the theme's sheet colour when invalid
    int minHeight = -1;  // the theme's minimum when negative
};

// The persistent bottom sheet of a page: one sheet at a time, docked at the bottom of the window's UI view,
// exactly its width and at least minHeight high, in the overlay layer. Keys the sheet leaves unhandled go to the
// page. The sheet is not a route: the page's key handler closes it. GUI thread only.
class BottomSheetHost : public QObject {
    Q_OBJECT
public:
    explicit BottomSheetHost(QWidget* page);
    ~BottomSheetHost() override;

    // Shows content as the sheet (closing one open before); the host takes ownership of content.
    QWidget* show(QWidget* content, BottomSheetOptions options = {});
    // Closes the sheet; closed() follows. False when none was open.
    bool close();
    [[nodiscard]] bool isOpen() const { return _surface != nullptr; }
    [[nodiscard]] QWidget* content() const { return _content; }
    [[nodiscard]] QWidget* surface() const;

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QPointer<QWidget> _page;
    QPointer<QWidget> _view;
    QPointer<OverlaySurface> _surface;
    QPointer<QWidget> _content;
    BottomSheetOptions _options;
};

}  // namespace glaze
