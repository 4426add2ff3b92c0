// Stop signals end the program through its own quit path on the GUI thread, and the previous handlers come back.
#include "host/termination_signals.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <csignal>

namespace korvid::host {
namespace {

TEST(TerminationSignals, EachStopSignalAsksOnceToQuitOnTheGuiThread)
{
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction before {};
        ::sigaction(number, nullptr, &before);
        int quits = 0;
        QThread* thread = nullptr;
        {
            TerminationSignals termination([&] {
                ++quits;
                thread = QThread::currentThread();
            });
            // Without the handler this would end the test program.
            ASSERT_EQ(::raise(number), 0);
            EXPECT_TRUE(test::waitUntil([&] { return quits > 0; }, 10000)) << number;
            QCoreApplication::processEvents();
            EXPECT_EQ(quits, 1) << number;
            EXPECT_EQ(thread, QThread::currentThread());
        }
        struct sigaction after {};
        ::sigaction(number, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler) << "the earlier handler is back";
    }
}

}  // namespace
}  // namespace korvid::host
