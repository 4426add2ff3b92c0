#pragma once

#include "app/foundation/globals.h"
#include "app/playback/buffering_indicator_model.h"
#include "app/playback/player_globals.h"
#include "app/playback/native_app_communication.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/linked_messenger.h"
#include "glaze/preferences.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_environment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace korvid::test {

// Writes what a window's store holds before the window reads it (a saved resume record, ...).
using StoreSeed = std::function<void(glaze::PreferencesStore&)>;

// One window's channel client against a FakeHost, on the window's virtual clock.
struct PlayerWindowState {
    explicit PlayerWindowState(glaze::VirtualClock& clock, const StoreSeed& seed = {})
        : store(uniquePreferencesPath()),
          prefs(seeded(store, seed)),
          globals(clock, prefs),
          indicator(clock, globals.logger()),
          host(pipe.host(), playback::nativeChannelName()),
          appChannel(pipe.app(), playback::nativeChannelName()),
          comm(appChannel, clock, globals, player, indicator)
    {
    }

    glaze::PreferencesStore store;
    glaze::Preferences prefs;
    Globals globals;
    playback::PlayerGlobals player;
    playback::BufferingIndicatorModel indicator;
    glaze::LinkedMessengers pipe;
    FakeHost host;
    glaze::MethodChannel appChannel;
    playback::NativeAppCommunication comm;

private:
    static glaze::PreferencesStore& seeded(glaze::PreferencesStore& store, const StoreSeed& seed)
    {
        if (seed)
            seed(store);
        return store;
    }
};

// Delivers what is queued on the pipe and moves virtual time.
inline void settle(glaze::VirtualClock& clock, int ms = 0)
{
    constexpr int kRounds = 6;  // a call, its answer and the awaiting coroutine each take a round of the loop
    for (int i = 0; i < kRounds; ++i)
        QCoreApplication::processEvents();
    clock.advance(ms);
    for (int i = 0; i < kRounds; ++i)
        QCoreApplication::processEvents();
}

// Starts work nobody awaits; a failure fails the test.
inline void start(QCoro::Task<> task)
{
    glaze::startGuarded(std::move(task),
                        [](const QString& text, std::exception_ptr) { ADD_FAILURE() << text.toStdString(); });
}

}  // namespace korvid::test
