#pragma once

#include "app/overlays/multiview/multiview_layout.h"
#include "app/overlays/multiview/multiview_panel_action.h"
#include "app/overlays/multiview/multiview_services.h"
#include "glaze/lifetime.h"

#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <vector>

class QKeyEvent;

namespace glaze {
class Timer;
}

namespace korvid::overlays {

namespace multiview {
class MultiViewControlPanel;
class MultiViewGrid;
class MultiViewRearrangeHint;
}  // namespace multiview

// The transparent layer over the videos while up to four live streams play as tiles. The host plays and lays out
// the tiles; the overlay mirrors the tile list, knows the active tile (the one heard), moves it with the arrow
// keys, offers the action panel (add, replace, remove, rearrange, full screen, info) and sends each change to the
// host. The mirror changes only once the host has answered that it made the change (by the host's rules), so the
// two never disagree on the tiles; only the active tile moves at once. New streams are not chosen here: Add, Replace
// and Info arm the window's stream selection and open the ordinary browsing screens; the tile appears when playback
// control announces the accepted stream. The main screen inserts it with its key layer, which hands every key to
// mvKeyHook. The panel hides 6 s after it was shown or last used; the selection flag is polled every 100 ms (both
// timers by the window's clock). GUI thread only.
class MultiViewOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPanelTimeoutMs = 6000;
    static constexpr int kSelectPollMs = 100;
    static constexpr int kPanelTop = 30;
    static constexpr int kHintBottom = 110;

    struct Tile {
        bool isPrimary = false;  // the stream that played when multi-view began; travels with its tile
        bool operator==(const Tile&) const = default;
    };

    MultiViewOverlay(MultiViewServices services, bool showPanelInitially, QWidget* parent = nullptr);
    ~MultiViewOverlay() override;

    [[nodiscard]] const std::vector<Tile>& tiles() const { return _tiles; }
    [[nodiscard]] int activeIndex() const { return _activeIndex; }
    [[nodiscard]] bool panelVisible() const { return _panelVisible; }
    [[nodiscard]] bool rearrangeMode() const { return _rearrangeMode; }
    [[nodiscard]] int rearrangeTarget() const { return _rearrangeTarget; }
    [[nodiscard]] bool fullscreenPreview() const { return _fullscreenPreview; }
    [[nodiscard]] int panelIndex() const { return _panelIndex; }
    [[nodiscard]] QWidget* focusNode() const { return _focusNode; }
    [[nodiscard]] multiview::MultiViewGrid* grid() const { return _grid; }
    [[nodiscard]] multiview::MultiViewControlPanel* controlPanel() const { return _panel; }
    [[nodiscard]] multiview::MultiViewRearrangeHint* rearrangeHint() const { return _hint; }

    // The key handler of the focus node; true when the key was handled.
    bool _handleKey(QWidget* node, const QKeyEvent& event);
    // What mvKeyHook holds: _handleKey on the focus node.
    void _handleGlobalKey(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] int tileCount() const { return static_cast<int>(_tiles.size()); }
    [[nodiscard]] bool selectMode() const;
    void _handleUpDown(multiview::NavDir dir);
    void _switchActive(int index);
    void _handlePanelAction(multiview::PanelActionType type);
    void armSelection(bool replace);
    void _enterRearrange();
    void _exitRearrange(bool commit);
    // The host removed the tile at `index`.
    void removeTile(int index);
    void _enterFullscreenPreview();
    void _togglePlayPauseOnActive();
    void _showActiveWindowInfo();
    QCoro::Task<> _confirmExitMultiview();
    void _onMvAdded(const QString& name);
    void _onMvReplaced(const QString& name);
    void _showPanel();
    void _hidePanel();
    void _keepPanelAlive();
    void onSelectPoll();
    // A reply that runs `apply` when the host did what was asked and this overlay still exists.
    HostReply whenDone(std::function<void()> apply);
    void toast(const QString& text) const;
    // Redraws from the state and tells the host again once the frame is out, so it lays the tiles out anew.
    void redraw();
    void layoutParts();

    MultiViewServices _services;
    std::vector<Tile> _tiles;
    int _activeIndex = 0;
    bool _panelVisible = false;
    bool _rearrangeMode = false;
    int _rearrangeTarget = 0;
    bool _fullscreenPreview = false;
    int _panelIndex = 0;
    bool _lastSelectMode = false;
    bool _announcePending = false;
    bool _exitDialogOpen = false;
    QWidget* _focusNode;
    multiview::MultiViewGrid* _grid;
    multiview::MultiViewControlPanel* _panel;
    multiview::MultiViewRearrangeHint* _hint;
    std::unique_ptr<glaze::Timer> _panelTimer;
    std::unique_ptr<glaze::Timer> _selectPollTimer;
    int _addedListener = 0;
    int _replacedListener = 0;
    glaze::Lifetime _lifetime;
};

}  // namespace korvid::overlays
