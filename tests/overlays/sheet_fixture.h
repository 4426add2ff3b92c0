#pragma once

#include "app/overlays/bottom_sheet.h"
#include "app/overlays/bottom_sheet/live_tv_bottom_sheet.h"
#include "app/overlays/bottom_sheet/sheet_selection.h"
#include "app/playback/buffering_indicator_model.h"
#include "glaze/ui/bottom_sheet.h"
#include "tests/support/window_harness.h"
#include "tests/support/window_values.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace korvid::overlays::test {

// The main screen as the control sheet sees it: keys the sheet leaves reach it and are noted.
class RecordingPage : public QWidget {
public:
    using QWidget::QWidget;
    std::vector<int> unhandledKeys;

protected:
    void keyPressEvent(QKeyEvent* event) override { unhandledKeys.push_back(event->key()); }
};

// One window with a page, its sheet host and the control sheet's host object, whose services are fakes that note
// every call. Time is the window's virtual clock; the page's closing of the sheet goes through the host.
class SheetFixture : public testing::Test {
public:
    korvid::test::WindowHarness window;
    korvid::test::WindowValues values{window.clock};
    glaze::Preferences& prefs = values.prefs;
    Globals& globals = values.globals;
    playback::BufferingIndicatorModel indicator{window.clock, globals.logger()};
    RecordingPage* page = nullptr;
    std::unique_ptr<glaze::BottomSheetHost> sheetHost;
    std::unique_ptr<MyBottomSheet> host;

    bool playing = false;
    int playPauses = 0;
    int retries = 0;
    int audioDialogs = 0;
    int subtitleDialogs = 0;
    int leftArrows = 0;
    int rightArrows = 0;
    int closes = 0;
    bool focusWhenDrawerOpened = true;
    std::vector<QWidget*> endDrawerWidgets;
    std::vector<std::pair<int, SheetSection>> focusChanges;
    int multiViews = 0;
    // The live sheet's playback side: fill it before SetUp runs (in the test fixture's constructor).
    LiveSheetServices live;

    void SetUp() override
    {
        static_cast<void>(window.kit());
        page = new RecordingPage(&window.view);
        page->resize(window.view.size());
        page->setFocusPolicy(Qt::StrongFocus);
        window.show();
        sheetHost = std::make_unique<glaze::BottomSheetHost>(page);
        host = std::make_unique<MyBottomSheet>(*sheetHost, page, services());
    }

    void TearDown() override
    {
        host.reset();
        sheetHost.reset();
        delete page;
        for (QWidget* widget : endDrawerWidgets)
            delete widget;
        settle();
    }

    SheetServices services()
    {
        SheetServices s;
        s.globals = &globals;
        s.clock = &window.clock;
        s.bufferingIndicator = &indicator;
        s.handleLeftArrow = [this] {
            ++leftArrows;
            focusWhenDrawerOpened = window.focused() != nullptr;
        };
        s.handleRightArrow = [this] {
            ++rightArrows;
            focusWhenDrawerOpened = window.focused() != nullptr;
        };
        s.setEndDrawerWidget = [this](QWidget* view) {
            endDrawerWidgets.push_back(view);
        };
        s.newSearchList = [] {
            return new QWidget;
        };
        s.showAudioSelectionDialog = [this] {
            ++audioDialogs;
        };
        s.showCCSelectionDialog = [this] {
            ++subtitleDialogs;
        };
        s.isPlaying = [this] {
            return playing;
        };
        s.playPause = [this] {
            ++playPauses;
            playing = !playing;
        };
        s.videoRetryIfAppropriate = [this] {
            ++retries;
        };
        s.enableMultiViewMode = [this] {
            ++multiViews;
        };
        s.live = live;
        return s;
    }

    // What the main screen does to show a sheet: build it, show it, keep the handle.
    QWidget* open(bool fullSize, int historyIndex = -1, int actionIndex = -1,
                  SheetSection section = SheetSection::Unset, bool openedDueToPause = false)
    {
        host->setFullSize(fullSize);
        QWidget* content = host->buildBottomSheet(
            fullSize, historyIndex, actionIndex, section,
            [this](int index, SheetSection s) { focusChanges.emplace_back(index, s); }, [this] { closeSheet(); },
            openedDueToPause);
        glaze::BottomSheetOptions options;
        options.minHeight = 200;
        host->setBsController(sheetHost->show(content, options));
        settle();
        return content;
    }

    void closeSheet()
    {
        ++closes;
        host->close();
    }

    // A channel history of n live channels "Channel 1" .. "Channel n" (the last one plays now).
    void seedHistory(int n)
    {
        globals.channelHistory.clear();
        for (int i = 1; i <= n; ++i) {
            XChannelHistory entry;
            entry.providerName = QStringLiteral("Local");
            entry.channel.streamId = i;
            entry.channel.name = QStringLiteral("Channel %1").arg(i);
            globals.channelHistory.push_back(entry);
        }
    }

    void playLive(const QString& url = QStringLiteral("http://127.0.0.1:9/live/u/p/1.ts"))
    {
        globals.currentUrl = url;
        globals.currentLiveStream = true;
    }

    void settle() { korvid::test::settle(window.clock); }

    // The desktop's auto-repeat of a held key: a release and a press, both flagged as repeats.
    void autoRepeatPair(Qt::Key key)
    {
        QWidget* target = window.focused() ? window.focused() : &window.view;
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(target, &release);
        target = window.focused() ? window.focused() : &window.view;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QCoreApplication::sendEvent(target, &press);
    }
};

}  // namespace korvid::overlays::test
