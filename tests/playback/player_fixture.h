/*
 * Runs the real channel client against a fake host inside one process, the two joined by a linked
 * pair of messengers, so a test can send host calls in and read back what the client asked for.
 * Timers of the client and the indicator run on the caller's virtual clock, which must outlive the
 * state. Work begun with the start helper reports its failure to the running test.
 */
#pragma once

#include "app/playback/buffering_indicator_model.h"
#include "app/playback/player_globals.h"
#include "app/playback/native_app_communication.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/linked_messenger.h"
#include "tests/support/fake_host.h"
#include "tests/support/test_environment.h"
#include "tests/support/window_values.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace korvid::test {

// One window's channel client against a FakeHost, on the window's virtual clock.
struct PlayerWindowState : WindowValues {
    explicit PlayerWindowState(glaze::VirtualClock& clock, const StoreSeed& seed = {})
        : WindowValues(clock, uniquePreferencesPath(), seed),
          indicator(clock, globals.logger()),
          host(pipe.host(), playback::nativeChannelName()),
          appChannel(pipe.app(), playback::nativeChannelName()),
          comm(appChannel, clock, globals, player, indicator)
    {
    }

    // Declaration order is construction order: the client comes last because it takes the player,
    // the indicator and the app channel by reference, and so it is also destroyed first.
    playback::PlayerGlobals player;
    playback::BufferingIndicatorModel indicator;
    glaze::LinkedMessengers pipe;
    FakeHost host;
    glaze::MethodChannel appChannel;
    playback::NativeAppCommunication comm;
};

// Starts work nobody awaits; a failure fails the test.
inline void start(QCoro::Task<> task)
{
    glaze::startGuarded(std::move(task),
                        [](const QString& text, std::exception_ptr) { ADD_FAILURE() << text.toStdString(); });
}

}  // namespace korvid::test
