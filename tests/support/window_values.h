#pragma once

#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"
#include "tests/support/test_environment.h"

#include <QCoreApplication>
#include <QString>

#include <functional>

namespace korvid::test {

// Writes what a window's store holds before the window reads it (a saved resume record, ...).
using StoreSeed = std::function<void(glaze::PreferencesStore&)>;

// A window's values as its App keeps them: a preferences file of its own in the test sandbox (or the given one,
// which a test may share with another window or break), the preferences over it, and the window's Globals on the
// window's clock, whose logger the window's parts write to. A fixture derives from it after the base that owns the
// clock, or holds it after its own clock.
class WindowValues {
public:
    explicit WindowValues(const glaze::Clock& clock, const QString& preferencesPath = uniquePreferencesPath(),
                          const StoreSeed& seed = {})
        : store(preferencesPath), prefs(seeded(store, seed)), globals(clock, prefs)
    {
    }
    WindowValues(const WindowValues&) = delete;
    WindowValues& operator=(const WindowValues&) = delete;

    [[nodiscard]] Logger& logger() { return globals.logger(); }

    glaze::PreferencesStore store;
    glaze::Preferences prefs;
    Globals globals;

private:
    // The seed writes before the preferences read the store.
    static glaze::PreferencesStore& seeded(glaze::PreferencesStore& store, const StoreSeed& seed)
    {
        if (seed)
            seed(store);
        return store;
    }
};

// A window's settle step: lets its queued work run as its event loop would, then moves its virtual time by ms and
// lets what that started run too. A call, its answer and the coroutine awaiting it each take a turn of the loop;
// what they let go is deleted at the next turn, and the clock's timers due now fire.
inline void settle(glaze::VirtualClock& clock, int ms = 0)
{
    const auto turns = [&clock] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            clock.advance(0);
        }
    };
    turns();
    clock.advance(ms);
    turns();
}

}  // namespace korvid::test
