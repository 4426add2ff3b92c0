#pragma once

#include "app/foundation/records/x_channel.h"
#include "app/overlays/bottom_sheet/sheet_services.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <map>
#include <optional>

namespace glaze {
class KeyRepeat;
}

namespace korvid::overlays {

class CardRow;
class MyBottomSheet;
class ReconnectStrip;
class SheetCard;
class SheetSelection;

// The live form of the control sheet as the factory configures it; fixed for the sheet's life.
struct LiveTVBottomSheet {
    bool fullSize = false;  // the recent-channels row may show, and a held arrow keeps repeating
    FocusChanged onFocusChanged;
    std::function<void()> onClose;
    bool openedDueToPause = false;
};

// The live-TV sheet: the channel's section with the nine upper controls, the reconnect strip while playback is
// retried, the recently watched channels (full size only, with two channels or more in the history) and the
// action cards. Keyboard-driven: the host's selection (section and one index per row) moves along and between
// the two card rows and real focus follows it; Left and Right repeat while held, after 300 ms every 8 ms, in steps
// that grow from 1 to 3 cards; Space plays or pauses; Back closes. Keys it does not take go on to the main screen.
// The rows hold plain cards until their own content exists. GUI thread only.
class LiveTVBottomSheetState : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRepeatDelayMs = 300;
    static constexpr int kRepeatIntervalMs = 8;

    // The nine controls of the upper area, in their order.
    enum class Control { Menu, Rewind, PlayPause, Stop, FastForward, LiveIcon, HistoryIcon, ProgressBar, Scrubber };

    LiveTVBottomSheetState(LiveTVBottomSheet config, MyBottomSheet& host, QWidget* parent = nullptr);
    ~LiveTVBottomSheetState() override;

    [[nodiscard]] const LiveTVBottomSheet& config() const { return _config; }
    [[nodiscard]] const SheetSelection& selection() const { return *_selection; }
    [[nodiscard]] const std::optional<XChannel>& channel() const { return _channel; }
    [[nodiscard]] QWidget* controlFocusNode(Control control) const;
    [[nodiscard]] CardRow* historyRow() const { return _historyRow; }
    [[nodiscard]] CardRow* actionRow() const { return _actionRow; }
    [[nodiscard]] ReconnectStrip* reconnectStrip() const { return _reconnectStrip; }
    [[nodiscard]] bool isKeyRepeating() const { return _isKeyRepeating; }

    void updateSelection(int index, SheetSection section);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    [[nodiscard]] std::optional<XChannel> resolveChannel() const;
    void buildControls(QWidget* top);
    CardRow* buildHistorySection();
    CardRow* buildActionCards();
    [[nodiscard]] CardRow* rowOf(SheetSection section) const;

    bool handleHistoryKey(SheetCard& card, QKeyEvent& event);
    bool handleActionKey(SheetCard& card, QKeyEvent& event);
    void onCardFocused(SheetCard& card);
    void focusCard(CardRow* row, int index);
    // The "Multi-View" card: closes the sheet, then the main screen enters multi-view mode.
    void openMultiView();
    void close();

    void _resetCloseTimer();
    void _startKeyRepeat(const QKeyEvent& event, SheetSection section);
    void _stopKeyRepeat();
    void onRepeatStep(int key, SheetSection section);
    void _handleRepeatedKey(int key, SheetSection section);

    LiveTVBottomSheet _config;
    QPointer<MyBottomSheet> _host;
    SheetServices _services;
    QPointer<SheetSelection> _selection;  // the host's
    std::optional<XChannel> _channel;
    std::array<QPointer<QWidget>, 9> _controlNodes{};
    ReconnectStrip* _reconnectStrip = nullptr;
    CardRow* _historyRow = nullptr;
    CardRow* _actionRow = nullptr;
    glaze::KeyRepeat* _keyRepeat;
    bool _isKeyRepeating = false;
    int _keyRepeatCount = 0;
    bool _firstRepeatStepDone = false;
    bool _historyFocusScheduled = false;
};

}  // namespace korvid::overlays
