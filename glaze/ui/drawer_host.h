#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace glaze {

class OverlaySurface;

enum class DrawerSide { Start, End };

// The start and end drawers of one page. An open drawer slides in over the page from its edge, above a scrim
// (the theme's scrim colour) in the window's overlay layer; a click on the scrim closes it. A drag from within
// the edge strip (the theme's edge drag width, 60 px) towards the centre opens the drawer on that side, unless
// the screen switched the drag off. Closing a drawer is a pop: the host registers a pop guard for its page with
// the window's Navigator, so pop() closes an open drawer of the top page before it pops a route. Opening a drawer
// closes the other. GUI thread only.
class DrawerHost : public QObject {
    Q_OBJECT
public:
    // page: the page the drawers belong to (keys a drawer leaves unhandled go to it).
    explicit DrawerHost(QWidget* page);
    ~DrawerHost() override;

    // The drawer's content; the host takes ownership. Null removes it.
    void setDrawer(DrawerSide side, QWidget* content);
    [[nodiscard]] QWidget* drawer(DrawerSide side) const;

    void open(DrawerSide side);
    // Closes whichever drawer is open; false when none was.
    bool close();
    [[nodiscard]] bool isOpen(DrawerSide side) const;
    [[nodiscard]] bool isAnyOpen() const { return isOpen(DrawerSide::Start) || isOpen(DrawerSide::End); }

    void setEdgeDragEnabled(bool enabled);
    [[nodiscard]] bool isEdgeDragEnabled() const { return _edgeDragEnabled; }

    [[nodiscard]] QWidget* page() const { return _page; }
    // The scrim of the open drawer (for tests and layout), or null.
    [[nodiscard]] QWidget* scrim() const;

Q_SIGNALS:
    void opened(glaze::DrawerSide side);
    void closed(glaze::DrawerSide side);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Impl;
    // Finds the page's UI view and navigator; false while the page is not in a window with a UI kit yet.
    bool attach();
    void place();
    void updateEdgeStrips();

    QPointer<QWidget> _page;
    std::unique_ptr<Impl> _impl;
    bool _edgeDragEnabled = true;
};

}  // namespace glaze
