// The main screen's multi-view mode: the overlay of tiles over the video, and the layer that hands it every key.
#include "app/shell/my_home_page.h"

#include "app/overlays/multiview/multiview_overlay.h"
#include "app/playback/native_app_communication.h"
#include "app/playback/player_globals.h"
#include "app/shell/app.h"
#include "app/shell/wiring/multiview_wiring.h"
#include "glaze/guarded_task.h"

#include <QKeyEvent>

namespace korvid::shell {

using playback::NativeAppCommunication;

namespace {

// In multi-view mode: takes every key above everything and hands it to the window's mvKeyHook (the overlay's
// global key handler); every key counts as handled, and a failing hook is only logged.
class MultiViewKeyCapture final : public QWidget {
public:
    MultiViewKeyCapture(overlays::MultiViewGlobals& globals, const Logger& log, QWidget* parent)
        : QWidget(parent), _globals(globals), _log(log)
    {
        setObjectName(QStringLiteral("MVTopKeyCapture"));
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override { pass(*event); }
    void keyReleaseEvent(QKeyEvent* event) override { pass(*event); }
    bool focusNextPrevChild(bool) override { return false; }

private:
    void pass(QKeyEvent& event)
    {
        event.accept();
        if (const std::function<void(const QKeyEvent&)> hook = _globals.mvKeyHook) {
            try {
                hook(event);
            } catch (...) {
                _log.logW(QStringLiteral("[MV] key hook failed: ") +
                          glaze::describeException(std::current_exception()));
            }
        }
    }

    overlays::MultiViewGlobals& _globals;
    const Logger& _log;
};

}  // namespace

void MyHomePage::enableMultiViewMode()
{
    _app.logger().logI(QStringLiteral("[MV] enableMultiViewMode called"));
    if (_isMultiViewMode) {
        afterFrame([this] {
            if (QWidget* node = _app.multiViewGlobals().mvOverlayFocusNode)
                node->setFocus();
        });
        return;
    }
    closeBottomSheet();
    closeDrawers();
    clearFocus();
    if (QWidget* top = window(); top && top->focusWidget())
        top->focusWidget()->clearFocus();
    _isMultiViewMode = true;
    _multiViewAbsorber = new QWidget(this);
    _multiViewAbsorber->setGeometry(rect());
    _multiViewAbsorber->show();
    _multiViewOverlay = new MultiViewOverlay(multiViewServices(_app, *this), true, this);
    _multiViewOverlay->setGeometry(rect());
    _multiViewOverlay->show();
    _mvTopKeyCapture = new MultiViewKeyCapture(_app.multiViewGlobals(), _app.logger(), this);
    _mvTopKeyCapture->setGeometry(rect());
    _mvTopKeyCapture->show();
    _mvTopKeyCapture->raise();
    if (NativeAppCommunication* naComm = _app.naCommModel()) {
        naComm->showGlazeView();
        start([](NativeAppCommunication* comm) -> QCoro::Task<> {
            co_await comm->enableMultiView();
        }(naComm));
    }
    afterFrame([this] {
        if (QWidget* node = _app.multiViewGlobals().mvOverlayFocusNode)
            node->setFocus();
        if (_mvTopKeyCapture)
            _mvTopKeyCapture->setFocus();
    });
}

void MyHomePage::disableMultiViewMode()
{
    _isMultiViewMode = false;
    // A tile choice left open (Add, Replace or Info, then Back) must not send the next channel to a tile.
    playback::PlayerGlobals& player = _app.playerGlobals();
    player.mvSelectMode = false;
    player.mvSelectReplace = false;
    delete _mvTopKeyCapture.data();
    delete _multiViewOverlay.data();
    delete _multiViewAbsorber.data();
    if (NativeAppCommunication* naComm = _app.naCommModel())
        start([](NativeAppCommunication* comm) -> QCoro::Task<> {
            co_await comm->disableMultiView();
        }(naComm));
    requestScaffoldFocus();
}

}  // namespace korvid::shell
