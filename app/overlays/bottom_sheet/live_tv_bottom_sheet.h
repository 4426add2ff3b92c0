#pragma once

#include "app/foundation/records/history_records.h"
#include "app/foundation/records/x_channel.h"
#include "app/overlays/bottom_sheet/live_action_cards.h"
#include "app/overlays/bottom_sheet/live_sheet_control.h"
#include "app/overlays/bottom_sheet/live_top_section.h"
#include "app/overlays/bottom_sheet/sheet_services.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace glaze {
class KeyRepeat;
class Timer;
}  // namespace glaze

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

// The live-TV sheet: the channel's upper band (programme bar, transport controls, archive scrubber), the reconnect
// strip while playback is retried, the recently watched channels (full size only, with two channels or more in the
// history) and the action cards. Keyboard-driven: the host's selection (section and one index per row) moves along
// and between the two card rows and real focus follows it; Left and Right repeat while held, after 300 ms every
// 8 ms, in steps that grow from 1 to 3 cards; Space plays or pauses; Back closes. Keys it does not take go on to the
// main screen. A held arrow on the scrubber moves its thumb and the timeshift badge at once and plays the archive
// once, 300 ms after the last step or when the key goes up. Timeshift actions confirm with a toast only when they
// acted; failures are toasts with credentials masked, and the sheet stays. GUI thread only.
class LiveTVBottomSheetState : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRepeatDelayMs = 300;
    static constexpr int kRepeatIntervalMs = 8;
    static constexpr int kScrubSeekDelayMs = 300;

    using Control = LiveControl;

    LiveTVBottomSheetState(LiveTVBottomSheet config, MyBottomSheet& host, QWidget* parent = nullptr);
    ~LiveTVBottomSheetState() override;

    [[nodiscard]] const LiveTVBottomSheet& config() const { return _config; }
    [[nodiscard]] const SheetSelection& selection() const { return *_selection; }
    [[nodiscard]] const std::optional<XChannel>& channel() const { return _channel; }
    [[nodiscard]] QWidget* controlFocusNode(Control control) const;
    [[nodiscard]] CardRow* historyRow() const { return _historyRow; }
    [[nodiscard]] CardRow* actionRow() const { return _actionRow; }
    [[nodiscard]] ReconnectStrip* reconnectStrip() const { return _reconnectStrip; }
    [[nodiscard]] LiveTopSection* topSection() const { return _top; }
    [[nodiscard]] const std::vector<LiveActionCard>& actionCards() const { return _actionCards; }
    // The position a scrub in progress shows before it is played.
    [[nodiscard]] std::optional<qint64> scrubTarget() const { return _scrubTargetMs; }
    [[nodiscard]] bool isKeyRepeating() const { return _isKeyRepeating; }

    void updateSelection(int index, SheetSection section);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The channel being played with its source: the current stream's channel in the source being played, else the
    // last channel of the history.
    [[nodiscard]] std::optional<XChannelHistory> resolveChannel() const;
    void wireControls();
    CardRow* buildHistorySection();
    CardRow* buildActionCards();
    // After a timeshift move: the band and the action row follow playback control; focus stays where it was.
    void refreshAfterTimeshift();
    [[nodiscard]] LiveActionInputs actionInputs() const;
    [[nodiscard]] CardRow* rowOf(SheetSection section) const;

    bool handleHistoryKey(SheetCard& card, QKeyEvent& event);
    bool handleActionKey(SheetCard& card, QKeyEvent& event);
    void onCardFocused(SheetCard& card);
    void focusCard(CardRow* row, int index);
    // The "Multi-View" card: closes the sheet, then the main screen enters multi-view mode.
    void openMultiView();
    void close();
    void toast(const QString& text) const;
    void start(QCoro::Task<> task);

    // Action cards and recent channels.
    void runAction(LiveAction action);
    void toggleFavorite();
    void launchFromHistory(const XChannelHistory& entry);

    // A timeshift operation with its wording: "<errorName> error: <error>" logged and "<failureName> failed: <error>"
    // shown on a failure, the success toast only when the operation acted.
    struct TimeshiftStep {
        QString errorName;
        QString failureName;
        std::function<QCoro::Task<bool>()> operation;
        std::function<QString()> success;
    };
    void runTimeshiftStep(TimeshiftStep step);
    QCoro::Task<> timeshiftStep(TimeshiftStep step);

    // The upper band's controls.
    bool handleControlKey(LiveControl control, QKeyEvent& event);
    bool handleTransportKey(LiveControl control, QKeyEvent& event);
    bool handleProgrammeBarKey(QKeyEvent& event);
    bool handleScrubberKey(QKeyEvent& event);
    void runControl(LiveControl control);
    void playOrPause();
    void showHistoryDialog();
    [[nodiscard]] std::vector<LiveControl> shownTransport() const;
    bool focusControl(LiveControl control);
    bool focusFirstHistoryCard();
    void jumpToProgramStart();
    void scrubWithinProgram(double delta);
    void scrubToProgramPosition(double fraction);
    void seekInProgramme(double fraction, QString errorName);
    void _handleScrubberKeyRepeat(int key);
    // Plays the scrub in progress now.
    void commitScrub();
    void _scrubToPosition(const ArchiveWindow& window, double fraction);

    void _resetCloseTimer();
    void _startKeyRepeat(const QKeyEvent& event, SheetSection section);
    void startRepeat(const QKeyEvent& event, std::function<void(int key)> step);
    void _stopKeyRepeat();
    void onRepeatStep(int key, const std::function<void(int key)>& step);
    void _handleRepeatedKey(int key, SheetSection section);

    LiveTVBottomSheet _config;
    QPointer<MyBottomSheet> _host;
    SheetServices _services;
    QPointer<SheetSelection> _selection;  // the host's
    std::optional<XChannel> _channel;
    QString _channelSource;  // the source `_channel` was found in
    std::array<QPointer<QWidget>, kLiveControlCount> _controlNodes{};
    LiveTopSection* _top = nullptr;
    ReconnectStrip* _reconnectStrip = nullptr;
    CardRow* _historyRow = nullptr;
    std::vector<XChannelHistory> _historyChannels;
    QWidget* _actionBox = nullptr;
    CardRow* _actionRow = nullptr;
    std::vector<LiveActionCard> _actionCards;
    std::optional<ArchiveWindow> _scrubWindow;
    std::optional<qint64> _scrubTargetMs;
    double _scrubFraction = 1;
    std::unique_ptr<glaze::Timer> _scrubSeekTimer;
    glaze::KeyRepeat* _keyRepeat;
    bool _isKeyRepeating = false;
    int _keyRepeatCount = 0;
    bool _firstRepeatStepDone = false;
    bool _historyFocusScheduled = false;
};

}  // namespace korvid::overlays
