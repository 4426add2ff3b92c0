#pragma once

// The overlays room holds what is drawn over the video: the control sheets (bottom_sheet/, most of the room), the
// buffering indicator, subtitles, the track dialogs and the multi-view overlay (multiview/); this hosts the sheet.

#include "app/overlays/bottom_sheet/sheet_selection.h"
#include "app/overlays/bottom_sheet/sheet_services.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace glaze {
class BottomSheetHost;
class Timer;
}  // namespace glaze

namespace korvid::overlays {

// The main screen's host of its control sheet, one per main screen for its whole life: whether a sheet is shown
// (bsController), whether it is the full-size form, the 15 s idle close, the sheet's selection (kept while one sheet
// is shown) and the closing steps. The main screen shows what buildBottomSheet returns and closes it only through
// close(). GUI thread only.
class MyBottomSheet : public QObject {
    Q_OBJECT
public:
    static constexpr int kCloseAfterIdleMs = 15'000;

    // page: the main screen, whose window loses its focused widget before a deferred menu or settings action.
    MyBottomSheet(glaze::BottomSheetHost& host, QWidget* page, SheetServices services, QObject* parent = nullptr);
    ~MyBottomSheet() override;

    [[nodiscard]] const SheetServices& services() const { return _services; }

    [[nodiscard]] bool isFullSize() const { return _isFullSize; }
    void setFullSize(bool fullSize) { _isFullSize = fullSize; }
    // The shown sheet's surface; present exactly while a sheet is shown.
    [[nodiscard]] QWidget* bsController() const { return _bsController; }
    void setBsController(QWidget* sheet) { _bsController = sheet; }
    [[nodiscard]] bool isOpen() const { return _bsController != nullptr; }

    // The one selection of the sheets this host shows; the live sheets draw and move it.
    [[nodiscard]] SheetSelection& selection() { return *_selection; }
    [[nodiscard]] int historyIndexNotifier() const { return _selection->historyIndex(); }
    [[nodiscard]] int actionIndexNotifier() const { return _selection->actionIndex(); }
    [[nodiscard]] SheetSection sectionNotifier() const { return _selection->section(); }

    // The sheet to show now. The selection takes the given indices and section only while they are unset, so a
    // rebuild during one opening keeps the first selection. Arms the idle close.
    QWidget* buildBottomSheet(bool fullSize, int historyIndex, int actionIndex, SheetSection section,
                              FocusChanged onFocusChanged, std::function<void()> onClose, bool openedDueToPause);
    // (Re)arms the 15 s idle close; when it fires with a sheet shown, onClose runs.
    void setupCloseTimer(std::function<void()> onClose);
    // Re-arms the idle close while a sheet is shown; nothing otherwise.
    void resetCloseTimer(std::function<void()> onClose);
    void close();

    // The VOD sheet's progress control: one for this host's life, handed to every VOD sheet it builds.
    [[nodiscard]] QWidget* progressFocusNode();
    // Takes keyboard focus from the window's focused widget (before a deferred drawer opens).
    void unfocus();

private:
    // Clears the selection (the live sheet keeps its card focus nodes itself).
    void disposeNodes();

    glaze::BottomSheetHost& _host;
    QPointer<QWidget> _page;
    SheetServices _services;
    bool _isFullSize = false;
    QPointer<QWidget> _bsController;
    std::unique_ptr<glaze::Timer> _closeTimer;
    std::function<void()> _onClose;
    SheetSelection* _selection;  // a child
    QPointer<QWidget> _progressFocusNode;
};

}  // namespace korvid::overlays
