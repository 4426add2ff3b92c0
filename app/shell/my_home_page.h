#pragma once

#include "app/shell/channel_lists.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace glaze {
class BottomSheetHost;
class DrawerHost;
class Navigator;
class Timer;
}  // namespace glaze

namespace korvid::browse {
class ListLevels;
}

namespace korvid::overlays {
class MyBottomSheet;
class MultiViewOverlay;
}  // namespace korvid::overlays

namespace korvid::guide {
class Guide;
}

namespace korvid::shell {

using browse::ListLevels;
using overlays::MultiViewOverlay;
using overlays::MyBottomSheet;
class App;
struct CatalogueChange;
class FocusFailsafeManager;
using guide::Guide;
class KeepAwakeController;

// The main screen of one window (the home page of its navigator) and its state: the body (the transparent video
// layer, the first-run screen, the guide or an error text), the browser in the start drawer, the main menu or a
// search list in the end drawer, the playback sheet and, in multi-view mode, the multi-view overlay. It is driven
// like a television: Left opens the browser (or the guide), Right the main menu, Down the playback sheet,
// Select/Enter/Space play or pause, Back closes what is open. It decides after start whether the first-run screen
// shows (the App loads the sources), keeps the channel lists of the guide, follows the window's lifecycle and keeps
// keyboard focus alive. The window's App owns it; other subsystems reach it through App::homePage(). It lives as long
// as its window and goes after the window's scope ended: its work waits through that scope and unwinds at the close
// without touching it. GUI thread only.
class MyHomePage : public QWidget {
    Q_OBJECT
public:
    enum class Body { Empty, Video, FirstTime, Guide, Error };
    enum class Lifecycle { Detached, Resumed, Inactive, Hidden, Paused };

    static constexpr int kRevealDelayMs = 100;
    static constexpr int kDeferredDelayMs = 100;
    static constexpr int kSelfTestDelayMs = 3000;
    static constexpr int kImageCacheCheckMs = 30'000;
    static constexpr int kEmergencyWindowMs = 2000;
    static constexpr int kEmergencyPresses = 5;
    static constexpr int kFailsafeRestartMs = 3000;
    static constexpr int kGuideRebuildDelayMs = 300;
    static constexpr int kSheetAfterPauseMs = 100;
    static constexpr int kLeftArrowDelayMs = 100;
    // The channel lists' rebuild works this long per turn of the event loop, then yields.
    static constexpr std::int64_t kListsSliceUs = 8'000;

    explicit MyHomePage(App& app, QWidget* parent = nullptr);
    ~MyHomePage() override;

    // --- Body, drawers and sheet ---
    [[nodiscard]] Body body() const { return _body; }
    [[nodiscard]] QWidget* bodyWidget() const { return _bodyWidget; }
    void refresh(bool allowFirstTimeReplace = false);
    void closeWindowsAndShowVideo();
    // Arms nothing of its own (keep-awake follows the player), makes the UI view visible and returns the layer.
    QWidget* displayVideo();
    ListLevels* getListLevelsInstance();
    [[nodiscard]] bool isLeftDrawerOpen() const;
    [[nodiscard]] bool isEndDrawerOpen() const;
    [[nodiscard]] bool drawersOpen() const { return isLeftDrawerOpen() || isEndDrawerOpen(); }
    [[nodiscard]] bool isBottomSheetOpen() const;
    [[nodiscard]] MyBottomSheet& bottomSheet() { return *_bsState; }
    [[nodiscard]] glaze::DrawerHost& drawers() { return *_drawers; }
    [[nodiscard]] glaze::Navigator& navigator() { return *_navigator; }
    [[nodiscard]] QWidget* endDrawerWidget() const;
    [[nodiscard]] Guide* guideInstance() const;

    // --- Actions (keys, the native menu and other screens) ---
    QCoro::Task<> handleLeftArrow();
    void handleRightArrow();
    void handleDownArrow();
    void openBottomSheet(bool fullSize, bool fromUserInteraction = false, bool openedDueToPause = false);
    void closeBottomSheet();
    void openDrawerOrGuide();
    void setDisplayGuide();
    void setEndDrawerWidget(QWidget* view);
    void popAll();
    void closeDrawers();
    void returnToMain();
    void openFirstTime();
    void enableMultiViewMode();
    void disableMultiViewMode();
    [[nodiscard]] bool isMultiViewMode() const { return _isMultiViewMode; }
    [[nodiscard]] MultiViewOverlay* multiViewOverlay() const;
    [[nodiscard]] bool canHandleGlobalGestures() const;
    void setGuideEscapeFlag(bool value);
    [[nodiscard]] bool guideEscapeFlag() const { return _guideEscapeFlag; }
    void emergencyReleaseFocus();
    [[nodiscard]] int emergencyBackPressCount() const { return _emergencyBackPressCount; }
    // Back at the top: closes what is open, else the exit dialog ("do_exit_dialog" true) or the browser.
    QCoro::Task<bool> onWillPop();
    [[nodiscard]] bool escapePromptOpen() const { return _escapePromptOpen; }

    // --- Catalogue changes ---
    void handleUIUpdate(const CatalogueChange& change);
    void guideRebuild(bool all);
    [[nodiscard]] bool isGuideShown() const { return _body == Body::Guide; }
    [[nodiscard]] ChannelLists& channelLists() { return _lists; }
    [[nodiscard]] bool deferredInitializationDone() const { return _deferredDone; }

    // --- Lifecycle and focus ---
    void didChangeAppLifecycleState(Lifecycle state);
    [[nodiscard]] Lifecycle lifecycle() const { return _lifecycle; }
    [[nodiscard]] FocusFailsafeManager& focusFailsafe() { return *_focusFailsafeManager; }
    [[nodiscard]] bool isUiCurrentlyBlocked() const;
    [[nodiscard]] KeepAwakeController* keepAwake() const;

    // Dispatches one key that nothing focused inside handled; true when handled.
    bool dispatchKey(QKeyEvent* event);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct KeyAction;
    // The main screen's own keys (arrows, play/pause); true when the key is one of them.
    bool runScreenKey(int key);
    QCoro::Task<> initializeVideoAndRestore();
    QCoro::Task<> performDeferredInitialization();
    QCoro::Task<> playPause();
    QCoro::Task<> showExitDialog();
    void setBody(Body body, QWidget* widget);
    void setFirstTimeLayout(bool firstTime);
    void handleEmergencyKeyPress();
    void handlePrepareForPiP();
    void dismissLoadingOnActivity();
    void requestScaffoldFocus();
    void focusRecoveryAfterResume();
    // Keeps keyboard focus alive: the failsafe that asks for it back when the window lost it.
    void startFocusFailsafe();
    void checkImageCache();
    void keyResponsivenessSelfTest();
    void afterFrame(std::function<void()> fn);
    // Rebuilds the channel lists: the first kListsSliceUs of work at once, the rest as much per turn of the event loop.
    void rebuildChannelLists();
    void continueChannelLists();
    void start(QCoro::Task<> task);
    QWidget* newRightDrawerView();
    [[nodiscard]] bool canPop() const;
    [[nodiscard]] bool hasSources() const;

    App& _app;
    ChannelLists _lists;
    glaze::Navigator* _navigator = nullptr;
    std::unique_ptr<glaze::DrawerHost> _drawers;
    std::unique_ptr<glaze::BottomSheetHost> _sheetHost;
    std::unique_ptr<MyBottomSheet> _bsState;
    std::unique_ptr<FocusFailsafeManager> _focusFailsafeManager;
    QPointer<KeepAwakeController> _keepAwake;
    QPointer<QWidget> _bodyWidget;
    Body _body = Body::Empty;
    QPointer<ListLevels> _listLevelsInstance;
    QPointer<Guide> _guideInstance;
    QPointer<QWidget> _multiViewAbsorber;
    QPointer<QWidget> _mvTopKeyCapture;
    QPointer<MultiViewOverlay> _multiViewOverlay;
    std::unique_ptr<glaze::Timer> _emergencyResetTimer;
    std::unique_ptr<glaze::Timer> _imageCacheTimer;
    Lifecycle _lifecycle = Lifecycle::Resumed;
    int _emergencyBackPressCount = 0;
    bool _guideEscapeFlag = false;
    bool _isMultiViewMode = false;
    bool _escapePromptOpen = false;
    bool _deferredDone = false;
    bool _firstBuildLogged = false;
    bool _listsSliceQueued = false;
};

}  // namespace korvid::shell
