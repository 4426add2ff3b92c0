#pragma once

#include "app/foundation/log/performance_log.h"
#include "app/settings/settings_services.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/navigator.h"
#include "tests/support/test_environment.h"
#include "tests/support/window_harness.h"
#include "tests/support/window_values.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvid::settings::test {

// One window for the settings pages: its Globals over a preferences file of its own, the toasts it showed (with
// their durations) and what the pages asked of the host. Keys go to the focused widget as the window sends them.
class SettingsFixture : public korvid::test::WindowHarness, public korvid::test::WindowValues {
public:
    explicit SettingsFixture(const QString& preferencesPath = korvid::test::uniquePreferencesPath())
        : WindowValues(clock, preferencesPath)
    {
        globals.loadAppSettings();
        globals.appState().updateAppSettings(AppState::startupUpdateFrom(globals.settings));
        globals.logger().setToastSink([this](const QString& message, int durationMs) {
            toasts.append(message);
            toastDurations.push_back(durationMs);
        });
        home = new QWidget(&view);
        home->resize(view.size());
        kit().navigator().setHome(home);
        show();
    }

    ~SettingsFixture() override
    {
        kit().navigator().popAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    SettingsServices services()
    {
        SettingsServices s{globals, globals.logger(), clock, performanceLog, {}, {}, {}, {}, {}};
        s.start = [this](QCoro::Task<> task) {
            glaze::startGuarded(std::move(task),
                                [this](const QString& text, std::exception_ptr) { errors.append(text); });
        };
        s.setAllowPiP = [this](bool allowed) {
            pipCalls.push_back(allowed);
        };
        s.sendErrMsg = [this](const QString& text) {
            reports.append(text);
        };
        return s;
    }

    // Pushes a page as the window's navigator would and lets it show.
    template <typename Page>
    Page* open(Page* page, const QString& name)
    {
        kit().navigator().pushPageRoute(page, name);
        settle();
        return page;
    }

    [[nodiscard]] QWidget* top() { return kit().navigator().current()->widget(); }
    [[nodiscard]] int depth() { return kit().navigator().depth(); }
    // Lets queued work (focus moves, dialog answers, saves) run.
    void settle(const std::function<bool()>& until = [] { return true; })
    {
        korvid::test::waitUntil(until, 5000);
        korvid::test::settle(clock);
    }
    [[nodiscard]] QString focusedName() const { return focused() ? focused()->objectName() : QString(); }

    QWidget* home = nullptr;
    QStringList toasts;
    std::vector<int> toastDurations;
    QStringList errors;
    std::vector<bool> pipCalls;
    QStringList reports;
    PerformanceLog performanceLog;
};

}  // namespace korvid::settings::test
