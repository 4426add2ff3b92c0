#pragma once

#include "app/overlays/bottom_sheet/sheet_services.h"
#include "app/overlays/bottom_sheet/vod_cache_ranges.h"
#include "glaze/lifetime.h"

#include <QHash>
#include <QLayout>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace glaze {
class Timer;
}

namespace korvid::overlays {

class MyBottomSheet;
class VodControlRow;
class VodProgressBar;

// The VOD form of the control sheet as the factory configures it; fixed for the sheet's life.
struct VODBottomSheet {
    QPointer<QWidget> progressFocusNode;
    std::function<void()> onClose;
    std::function<void()> onAudio;
    std::function<void()> onSubtitles;
    std::function<void()> onMenus;
    std::function<void()> onSettings;
    std::function<void()> onSearch;
    QString streamName;
    bool openedDueToPause = false;
};

// The control sheet of a movie, an episode or any other item that is not live: the progress section (times, the
// played part, the ranges the local proxy has cached) polled every 500 ms, and a row of ten controls with the title.
// Scrubbing moves a preview at once and seeks once, 400 ms after the last step (at once on a commit, never after a
// drop or Back); polls then wait 7 s for the player to catch up. A held scrub steps at the press, after 350 ms and
// then every 80 ms, twice as far from the third second held and four times from the seventh; it ends at the key's
// real release. One key handler serves the sheet, whichever of its nodes has the focus. GUI thread only.
class VODBottomSheetState : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPollMs = 500;
    static constexpr int kSeekDebounceMs = 400;
    static constexpr int kSeekGuardMs = 7000;
    static constexpr int kScrubRepeatDelayMs = 350;
    static constexpr int kScrubRepeatIntervalMs = 80;
    static constexpr int kFocusAfterPauseMs = 150;
    static constexpr int kProgressIndex = -1;

    VODBottomSheetState(VODBottomSheet config, MyBottomSheet& host, QWidget* parent = nullptr);
    ~VODBottomSheetState() override;

    [[nodiscard]] const VODBottomSheet& config() const { return _config; }
    // -1: the progress bar; 0..9: the controls in VodControlRow's order.
    [[nodiscard]] int focusedIndex() const { return _focusedIndex; }
    [[nodiscard]] qint64 positionMs() const { return _positionMs; }
    [[nodiscard]] qint64 durationMs() const { return _durationMs; }
    [[nodiscard]] qint64 scrubPositionMs() const { return _scrubPositionMs; }
    [[nodiscard]] bool isScrubbing() const { return _isScrubbing; }
    [[nodiscard]] bool isSeekPending() const { return _seekPending; }
    [[nodiscard]] bool isScrubRepeating() const { return _isScrubRepeating; }
    [[nodiscard]] bool isSeekGuardActive() const { return _seekGuardActive; }
    [[nodiscard]] const CachedRanges& cachedRanges() const { return _cache; }
    [[nodiscard]] VodProgressBar* progressBar() const;
    [[nodiscard]] VodControlRow* controlRow() const { return _row; }

    // A progress poll now; skipped while one runs and while a scrub, a pending seek or the seek guard holds the bar.
    void updateProgress();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> firstPoll();
    QCoro::Task<> poll();
    void applyPoll(qint64 positionMs, qint64 durationMs, CachedRanges cache);
    void refresh();
    void refreshPlayerState();
    QString formatDurationWithCache(qint64 ms);

    bool handleKeyDown(const QKeyEvent& event);
    bool handleKeyUp(const QKeyEvent& event);
    void focusControl(int index);
    [[nodiscard]] QWidget* nodeOf(int index) const;
    void runControl(int index);
    void playOrPause();
    void nextEpisode();

    void resetBottomSheetTimer();
    void handleScrub(qint64 deltaMs);
    void startScrubRepeat(qint64 stepMs, int key);
    void onScrubRepeatTick();
    void stopScrubRepeat();
    void performSeek();
    void cancelScrubAndSeek(bool commit);
    void armSeekGuard();
    void sendSeek(qint64 targetMs, bool wasPlaying, const QString& errorText, const QString& reason);

    void onTapped(double fraction);
    void onDragStarted();
    void onDragMoved(double fraction);
    void onDragEnded();
    void onDragCancelled();
    [[nodiscard]] qint64 targetAt(double fraction) const;

    VODBottomSheet _config;
    QPointer<MyBottomSheet> _host;
    SheetServices _services;
    glaze::Lifetime _lifetime;

    QPointer<VodProgressBar> _bar;  // inside the progress node, which outlives the sheet
    QPointer<QLayout> _nodeLayout;  // this sheet's layout of the progress node
    VodControlRow* _row = nullptr;

    std::unique_ptr<glaze::Timer> _progressTimer;
    std::unique_ptr<glaze::Timer> _seekDebounceTimer;
    std::unique_ptr<glaze::Timer> _seekGuardTimer;
    std::unique_ptr<glaze::Timer> _scrubRepeatTimer;
    bool _started = false;
    bool _pollRunning = false;

    qint64 _positionMs = 0;
    qint64 _durationMs = 0;
    CachedRanges _cache;
    bool _seekPending = false;
    bool _isScrubbing = false;
    qint64 _scrubPositionMs = 0;
    bool _isDragging = false;
    bool _seekGuardActive = false;
    bool _isScrubRepeating = false;
    qint64 _scrubStepMs = 0;
    int _scrubKey = 0;
    qint64 _scrubHoldStartUs = 0;
    int _focusedIndex = kProgressIndex;
    QHash<qint64, QString> _durationTextCache;
};

}  // namespace korvid::overlays
