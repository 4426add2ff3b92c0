/*
 * Checks the lookup of method names and the helper that lets any thread send a channel call from
 * the main thread. The fixture joins a host channel and an app channel through a linked pair of
 * messengers; the app end records each call and echoes its arguments as the reply. Calls made on a
 * player thread are delivered while the test waits, so each test joins the thread first and then
 * waits for the effect.
 */
#include "glaze/linked_messenger.h"
#include "host/native_shared/invoke_on_main.h"
#include "host/native_shared/native_channel.h"
#include "tests/support/test_environment.h"

#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using korvid::host::NativeMethodName;

namespace {

TEST(NativeMethodName, EveryRawValueRoundTripsAndLookupIsExact)
{
    // Relies on the enum values running from 0 without gaps up to the count.
    for (int i = 0; i < korvid::host::kNativeMethodNameCount; ++i) {
        const auto name = static_cast<NativeMethodName>(i);
        EXPECT_EQ(korvid::host::nativeMethodNameFromRaw(korvid::host::rawValue(name)), name);
    }
    EXPECT_EQ(korvid::host::rawValue(NativeMethodName::setAlphaGlazeView), QStringLiteral("setAlphaGlazeView"));
    // Lookup is case-sensitive, and an unknown name gives no value.
    EXPECT_EQ(korvid::host::nativeMethodNameFromRaw(QStringLiteral("Play")), std::nullopt);
    EXPECT_EQ(korvid::host::nativeMethodNameFromRaw(QStringLiteral("toggleFullscreen")), std::nullopt);
}

class InvokeOnMainTest : public testing::Test {
protected:
    // Declared before the channels because both are built on its ends, and so destroyed after
    // them.
    glaze::LinkedMessengers pipe;
    std::shared_ptr<glaze::MethodChannel> host =
        std::make_shared<glaze::MethodChannel>(pipe.host(), korvid::host::NativeChannel::method());
    glaze::MethodChannel app{pipe.app(), korvid::host::NativeChannel::method()};
    QStringList received;

    void SetUp() override
    {
        app.setMethodCallHandler([this](const glaze::MethodCall& call, glaze::MethodResult result) {
            received << call.method + u':' + call.arguments.toString();
            result.success(call.arguments);
        });
    }
};

TEST_F(InvokeOnMainTest, CallsFromAPlayerThreadKeepTheirOrderAndRepliesComeOnTheGuiThread)
{
    QThread* replyThread = nullptr;
    std::thread player([&] {
        korvid::host::invokeOnMain(host, QStringLiteral("onEndReached"));
        korvid::host::invokeOnMain(host, QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Stopped"),
                                   [&](const glaze::MethodReply&) { replyThread = QThread::currentThread(); });
    });
    player.join();
    ASSERT_TRUE(korvid::test::waitUntil([&] { return replyThread != nullptr; }));
    EXPECT_EQ(received,
              (QStringList{QStringLiteral("onEndReached:"), QStringLiteral("mediaPlayerStateChanged:Stopped")}));
    // The test body runs on the GUI thread, so this proves the reply did not come back on the
    // player thread.
    EXPECT_EQ(replyThread, QThread::currentThread());
}

TEST_F(InvokeOnMainTest, TheJobKeepsTheChannelAlive)
{
    std::thread player(
        [channel = host] { korvid::host::invokeOnMain(channel, QStringLiteral("onVLCError"), QStringLiteral("x")); });
    player.join();
    host.reset();
    // The host end is gone with the last reference; the call still went out through it.
    ASSERT_TRUE(korvid::test::waitUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{QStringLiteral("onVLCError:x")});
}

}  // namespace
