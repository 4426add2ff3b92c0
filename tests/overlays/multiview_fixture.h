#pragma once

#include "app/catalogue/broadcast_stream.h"
#include "app/foundation/log/logger.h"
#include "app/overlays/multiview/multiview_overlay.h"
#include "glaze/ui/navigator.h"
#include "tests/support/window_harness.h"
#include "tests/support/window_values.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace korvid::overlays::test {

// One window with the multi-view overlay over its whole area. The window's selection values and notifiers are
// the fixture's own; the host's multi-view methods and the main screen's calls are recorded ("mvSwapTiles(0, 3)"),
// toasts too. The host answers at once, with hostAgrees. Keys go in the way the main screen's key layer hands them
// over: through mvKeyHook.
class MultiViewFixture : public testing::Test {
public:
    korvid::test::WindowHarness window;
    Logger log{window.clock};
    MultiViewGlobals globals;
    bool mvSelectMode = false;
    bool mvSelectReplace = false;
    QString mvAdded;
    QString mvReplaced;
    BroadcastStream<QString> mvAddedNotifier;
    BroadcastStream<QString> mvReplacedNotifier;
    QStringList calls;
    bool hostAgrees = true;  // the host's answer to the calls that get one
    int enables = 0;
    QStringList toasts;
    int leftArrows = 0;
    int sheets = 0;
    int disables = 0;
    QWidget* page = nullptr;
    std::unique_ptr<MultiViewOverlay> overlay;

    void SetUp() override
    {
        // The overlay lies over the window's home page, as over the main screen; dialogs go above it.
        page = new QWidget(&window.view);
        page->resize(window.view.size());
        window.kit().navigator().setHome(page);
        log.setToastSink([this](const QString& text, int) { toasts << text; });
        window.show();
    }

    void TearDown() override
    {
        overlay.reset();
        settle();
    }

    MultiViewServices services()
    {
        MultiViewServices s;
        s.clock = &window.clock;
        s.logger = &log;
        s.globals = &globals;
        s.selection = {&mvSelectMode, &mvSelectReplace, &mvAdded, &mvReplaced, &mvAddedNotifier, &mvReplacedNotifier};
        s.host.enableMultiView = [this] {
            ++enables;
        };
        s.host.mvSetActiveIndex = [this](int index) {
            calls << QStringLiteral("mvSetActiveIndex(%1)").arg(index);
        };
        s.host.mvSwapTiles = [this](int from, int to, const HostReply& reply) {
            answer(QStringLiteral("mvSwapTiles(%1, %2)").arg(from).arg(to), reply);
        };
        s.host.mvRemoveActive = [this](const HostReply& reply) {
            answer(QStringLiteral("mvRemoveActive"), reply);
        };
        s.host.mvEnterFullscreen = [this](const HostReply& reply) {
            answer(QStringLiteral("mvEnterFullscreen"), reply);
        };
        s.host.mvExitFullscreen = [this](const HostReply& reply) {
            answer(QStringLiteral("mvExitFullscreen"), reply);
        };
        s.host.mvTogglePlayPause = [this](const HostReply& reply) {
            answer(QStringLiteral("mvTogglePlayPause"), reply);
        };
        s.handleLeftArrow = [this] {
            ++leftArrows;
        };
        s.openBottomSheet = [this] {
            ++sheets;
        };
        s.disableMultiViewMode = [this] {
            ++disables;
            overlay.reset();
        };
        return s;
    }

    // Records the call and answers it at once with hostAgrees.
    void answer(const QString& call, const HostReply& reply)
    {
        calls << call;
        if (reply)
            reply(hostAgrees);
    }

    // The overlay as the main screen inserts it (panel shown), then `tiles` - 1 streams accepted by the host.
    MultiViewOverlay& open(int tiles = 1)
    {
        overlay = std::make_unique<MultiViewOverlay>(services(), true, page);
        overlay->setGeometry(page->rect());
        overlay->show();
        settle();
        for (int i = 1; i < tiles; ++i)
            announceAdded(QStringLiteral("Stream %1").arg(i + 1));
        calls.clear();
        return *overlay;
    }

    // What playback control does after the host accepted a new tile.
    void announceAdded(const QString& name)
    {
        mvAdded = name;
        mvAddedNotifier.add(name);
        settle();
    }

    // A tap as the key layer passes it: key-down and key-up through mvKeyHook.
    void key(Qt::Key key)
    {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        globals.mvKeyHook(down);
        globals.mvKeyHook(up);
        settle();
    }

    // Queued work runs before the deletions it queued after it (a dialog's answer reaches its awaiter before the
    // dialog's route is deleted), as in the window's event loop.
    void settle() { korvid::test::settle(window.clock); }
};

}  // namespace korvid::overlays::test
