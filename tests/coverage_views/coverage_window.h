/*
 * Gives the coverage tests a real tracker whose surroundings are scripted. A test sets the
 * sources, the cache times and the length of a download, then calls check() or opens the page. The
 * tracker reads that data through callbacks, and the views reach the same tracker through
 * services(). Toasts and downloads are recorded for the test to compare. Time moves only with the
 * virtual clock, so a download stays in progress until the test advances it.
 */
#pragma once

#include "app/coverage_views/coverage_view_services.h"
#include "app/coverage_views/epg_coverage_debug_page.h"
#include "app/epg/epg_coverage_tracker.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/navigator.h"
#include "tests/epg/coverage_sources.h"
#include "tests/epg/test_window.h"
#include "tests/support/test_environment.h"

#include <QHash>
#include <QSet>

#include <vector>

namespace korvid::coverage_views::test {

using korvid::test::SourceShape;

struct Toast {
    QString text;
    QString description;
    int durationMs;
    bool operator==(const Toast&) const = default;
};

// One window for the coverage views: its Globals, a tracker over a scripted current-programme cache, scripted
// guide-cache times and a guide download that takes downloadMs of virtual time, and the toasts the views showed.
class CoverageWindow : public korvid::test::TestWindow {
public:
    CoverageWindow() : tracker(trackerServices())
    {
        // A toast's second line is the description under its text.
        globals.logger().setToastSink([this](const QString& message, int durationMs) {
            toasts.push_back({message.section(u'\n', 0, 0), message.section(u'\n', 1), durationMs});
        });
        home = new QWidget(&view);
        home->resize(view.size());
        kit().navigator().setHome(home);
        show();
    }
    ~CoverageWindow() override
    {
        // Takes the pages down while the tracker they use still exists, since members are
        // destroyed after this body. Pages removed with deleteLater() need the posted events
        // delivered by hand, as no event loop runs here.
        kit().navigator().popAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CoverageServices trackerServices()
    {
        return {
            .globals = globals,
            .appStartTime = clock.now(),
            .hasProgramOnAir = [this](const QString& id) { return onAir.contains(id); },
            .guideCacheTime = [this](QString source) -> QCoro::Task<std::optional<QDateTime>> {
                if (cacheTimes.contains(source))
                    co_return cacheTimes.value(source);
                co_return std::nullopt;
            },
            .loadCachedGuide = [](QString) -> QCoro::Task<bool> { co_return false; },
            .downloadAllGuides = [this]() -> QCoro::Task<> {
                // Counted before the sleep, so a test sees a download as soon as it starts.
                ++downloads;
                co_await clock.sleep(downloadMs);
            },
        };
    }

    CoverageViewServices services()
    {
        CoverageViewServices s{tracker, clock, globals.logger(), {}};
        s.start = [](QCoro::Task<> task) {
            glaze::startGuarded(std::move(task), {});
        };
        return s;
    }

    void setSources(const std::vector<SourceShape>& shapes) { korvid::test::setSources(globals, onAir, shapes); }

    // Returns when the check is done. A download that the check set off may still be running then.
    void check() { korvid::test::runTask(tracker.checkCurrentCoverage(true)); }

    // Pushes the page as the menu does and waits for its opening check.
    EpgCoverageDebugPage* openPage()
    {
        auto* page = new EpgCoverageDebugPage(services());
        kit().navigator().pushPageRoute(page, QStringLiteral("EpgCoverageDebugPage"));
        settle();
        runUntil([&] { return !tracker.isChecking() && focused() == page; });
        return page;
    }
    [[nodiscard]] int depth() { return kit().navigator().depth(); }
    void settle() { korvid::test::settle(clock); }

    QWidget* home = nullptr;
    QSet<QString> onAir;
    QHash<QString, QDateTime> cacheTimes;
    int downloads = 0;
    int downloadMs = 0;
    std::vector<Toast> toasts;
    // Declared last, so it is built after the containers its callbacks read and destroyed before
    // them.
    EpgCoverageTracker tracker;
};

}  // namespace korvid::coverage_views::test
