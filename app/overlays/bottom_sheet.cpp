/*
 * Carries one control sheet at a time from building to closing. buildBottomSheet() settles the
 * selection, arms the idle timer and has BottomSheetFactory make the widget; the caller then
 * records the shown surface with setBsController(), which is what isOpen() goes by. When the timer
 * fires with a sheet open, it runs the stored onClose. close() undoes all this and keeps the
 * progress control for the next VOD sheet.
 */
#include "app/overlays/bottom_sheet.h"

#include "app/foundation/globals.h"
#include "app/overlays/bottom_sheet/bottom_sheet_factory.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/bottom_sheet.h"

namespace korvid::overlays {

// _services must stay declared before _closeTimer, whose initialiser reads the clock from the
// member, the parameter having been moved from.
MyBottomSheet::MyBottomSheet(glaze::BottomSheetHost& host, QWidget* page, SheetServices services, QObject* parent)
    : QObject(parent),
      _host(host),
      _page(page),
      _services(std::move(services)),
      _closeTimer(_services.clock->createTimer(this)),
      _selection(new SheetSelection(this))
{
    _closeTimer->setSingleShot(true);
    connect(_closeTimer.get(), &glaze::Timer::timeout, this, [this] {
        // A timer left over from a sheet closed by other means does nothing.
        if (isOpen() && _onClose) {
            // Runs a copy, because the callback may lead back to setupCloseTimer(), which would
            // replace _onClose while it is running.
            const std::function<void()> onClose = _onClose;
            onClose();
        }
    });
}

MyBottomSheet::~MyBottomSheet()
{
    // With a parent, the control is deleted by that parent; without one, nobody else owns it.
    if (_progressFocusNode && !_progressFocusNode->parent())
        delete _progressFocusNode;
}

QWidget* MyBottomSheet::buildBottomSheet(bool fullSize, int historyIndex, int actionIndex, SheetSection section,
                                         FocusChanged onFocusChanged, std::function<void()> onClose,
                                         bool openedDueToPause)
{
    // Comes before create(), since the live sheet starts from this selection.
    _selection->fillUnset(section, historyIndex, actionIndex);
    setupCloseTimer(onClose);
    return BottomSheetFactory::create(*this, fullSize, std::move(onClose), openedDueToPause, std::move(onFocusChanged));
}

void MyBottomSheet::setupCloseTimer(std::function<void()> onClose)
{
    _onClose = std::move(onClose);
    _closeTimer->start(kCloseAfterIdleMs);
}

void MyBottomSheet::resetCloseTimer(std::function<void()> onClose)
{
    if (isOpen())
        setupCloseTimer(std::move(onClose));
}

void MyBottomSheet::close()
{
    // The order matters: the progress control must leave the sheet before the host closes it, or
    // it would be deleted along with its parent.
    _closeTimer->stop();
    // The progress control outlives the sheet that shows it.
    if (_progressFocusNode && _progressFocusNode->parent()) {
        _progressFocusNode->hide();
        _progressFocusNode->setParent(nullptr);
    }
    if (_bsController) {
        // A failed close is logged and goes no further, so the state below is reset either way.
        try {
            _host.close();
        } catch (...) {
            _services.globals->logger().logW(QStringLiteral("[BS] Close failed ") +
                                             glaze::describeException(std::current_exception()));
        }
    }
    _bsController = nullptr;
    _isFullSize = false;
    disposeNodes();
}

QWidget* MyBottomSheet::progressFocusNode()
{
    // The QPointer turns null if the control was destroyed with a parent, and a new one is then
    // made.
    if (!_progressFocusNode) {
        _progressFocusNode = new QWidget;
        _progressFocusNode->setObjectName(QStringLiteral("VOD_Progress"));
        _progressFocusNode->setFocusPolicy(Qt::StrongFocus);
    }
    return _progressFocusNode;
}

void MyBottomSheet::unfocus()
{
    QWidget* window = _page ? _page->window() : nullptr;
    if (QWidget* focused = window ? window->focusWidget() : nullptr)
        focused->clearFocus();
}

void MyBottomSheet::disposeNodes()
{
    _selection->clear();
    _services.globals->logger().logI(
        QStringLiteral("[BS Focus] Bottom Sheet Focus Nodes Disposed and Notifiers Reset"));
}

}  // namespace korvid::overlays
