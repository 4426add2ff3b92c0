/*
 * Checks calls between two MethodChannels joined by a LinkedMessengers pair, one on the host end
 * and one on the app end. A call is encoded, queued, served by the handler of the same channel
 * name on the other end, and its reply travels back the same way. Delivery needs the event loop,
 * so the tests wait with runTask() or waitUntil() before they look at results. The last tests use
 * the pair directly to show what happens to queued messages when it is destroyed.
 */
#include "glaze/linked_messenger.h"
#include "glaze/method_channel.h"
#include "glaze/standard_method_codec.h"
#include "glaze/wait_abandoned.h"
#include "tests/support/test_environment.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

using glaze::MethodCall;
using glaze::MethodChannel;
using glaze::MethodReply;
using glaze::MethodResult;
using glaze::Value;

namespace {

// The pair is declared before the channels built on it, so it is constructed first and destroyed
// last. Both channels carry the same name, which is how a call from one reaches the handler of the
// other.
class MethodChannelTest : public testing::Test {
protected:
    glaze::LinkedMessengers pipe;
    MethodChannel hostChannel{pipe.host(), QStringLiteral("org.korvid.player/communicate")};
    MethodChannel appChannel{pipe.app(), QStringLiteral("org.korvid.player/communicate")};

    // Turns the awaitable call into a plain reply, so a test can check it in one expression. The
    // wait has to run the event loop, since a message is not served inside the send.
    MethodReply callAndWait(MethodChannel& channel, const QString& method, Value arguments = {})
    {
        return korvid::test::runTask(channel.call(method, std::move(arguments)));
    }
};

TEST_F(MethodChannelTest, CallsBothWaysWithEveryReplyKind)
{
    hostChannel.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
        // Three method names lead to the three reply kinds, so one handler covers them all.
        if (call.method == QStringLiteral("echo"))
            result.success(call.arguments);
        else if (call.method == QStringLiteral("fail"))
            result.error(QStringLiteral("E1"), QStringLiteral("no"), 3);
        else
            result.notImplemented();
    });
    appChannel.setMethodCallHandler(
        [](const MethodCall&, MethodResult result) { result.success(QStringLiteral("app")); });

    const Value args = glaze::ValueMap{{QStringLiteral("b"), 1}, {QStringLiteral("a"), QStringLiteral("x")}};
    const MethodReply echoed = callAndWait(appChannel, QStringLiteral("echo"), args);
    EXPECT_EQ(echoed.kind, MethodReply::Kind::Success);
    EXPECT_EQ(echoed.result, args);
    const MethodReply failed = callAndWait(appChannel, QStringLiteral("fail"));
    EXPECT_EQ(failed.kind, MethodReply::Kind::Error);
    EXPECT_EQ(failed.errorCode, QStringLiteral("E1"));
    EXPECT_EQ(failed.errorDetails, Value(3));
    EXPECT_EQ(callAndWait(appChannel, QStringLiteral("other")).kind, MethodReply::Kind::NotImplemented);
    // The opposite direction: the host calls and the app's handler answers.
    EXPECT_EQ(callAndWait(hostChannel, QStringLiteral("ping")).result, Value(QStringLiteral("app")));
}

TEST_F(MethodChannelTest, UnservedChannelAndDroppedResultAnswerNotImplemented)
{
    EXPECT_EQ(callAndWait(appChannel, QStringLiteral("x")).kind, MethodReply::Kind::NotImplemented);
    // This handler lets its MethodResult go without answering. The caller still gets a reply and
    // does not wait for good.
    hostChannel.setMethodCallHandler([](const MethodCall&, MethodResult) {});
    EXPECT_EQ(callAndWait(appChannel, QStringLiteral("x")).kind, MethodReply::Kind::NotImplemented);
}

TEST_F(MethodChannelTest, FirstReplyWins)
{
    hostChannel.setMethodCallHandler([](const MethodCall&, MethodResult result) {
        // Copies share one reply state: the answer given through `result` shows in `copy`, and the
        // two later answers are ignored.
        const MethodResult copy = result;
        result.success(1);
        EXPECT_TRUE(copy.hasReplied());
        copy.success(2);
        copy.error(QStringLiteral("late"));
    });
    int replies = 0;
    Value got;
    appChannel.invokeMethod(QStringLiteral("x"), {}, [&](const MethodReply& reply) {
        ++replies;
        got = reply.result;
    });
    ASSERT_TRUE(korvid::test::waitUntil([&] { return replies > 0; }));
    // One more pass of the event loop gives a second reply, had one been queued, the chance to
    // arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(got, Value(1));
}

TEST_F(MethodChannelTest, MalformedCallIsAnsweredWithDecodeError)
{
    bool handlerRan = false;
    hostChannel.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
        handlerRan = true;
        result.success();
    });
    QByteArray answer;
    bool answered = false;
    // Goes past appChannel, which would encode a proper call. The text announces 0x40 = 64 bytes
    // and only 7 follow, so decoding fails before a handler could run.
    pipe.app().send(QStringLiteral("org.korvid.player/communicate"), QByteArray("\x05\x40garbage"),
                    [&](const QByteArray& a) {
                        answer = a;
                        answered = true;
                    });
    ASSERT_TRUE(korvid::test::waitUntil([&] { return answered; }));
    EXPECT_FALSE(handlerRan);
    EXPECT_EQ(glaze::StandardMethodCodec::decodeEnvelope(answer).errorCode, QStringLiteral("DECODE_ERROR"));
}

TEST_F(MethodChannelTest, ThousandCallsFromAnotherThreadArriveInOrderOnTheGuiThread)
{
    constexpr int kCalls = 1000;
    // Neither list has a lock: both are filled in callbacks that run on the GUI thread, while the
    // sender thread only queues calls.
    std::vector<std::int64_t> seen;
    bool allOnGuiThread = true;
    QThread* const gui = QThread::currentThread();
    hostChannel.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == gui;
        seen.push_back(call.arguments.toInt());
        result.success(call.arguments);
    });
    std::vector<std::int64_t> replies;
    std::thread sender([&] {
        for (int i = 0; i < kCalls; ++i) {
            appChannel.invokeMethod(QStringLiteral("n"), i, [&, gui](const MethodReply& reply) {
                allOnGuiThread = allOnGuiThread && QThread::currentThread() == gui;
                replies.push_back(reply.result.toInt());
            });
        }
    });
    // The GUI thread is blocked here and serves nothing, so the 1000 calls pile up in the queue. A
    // send that waited for delivery would deadlock with this join.
    sender.join();
    ASSERT_TRUE(korvid::test::waitUntil([&] { return replies.size() == kCalls; }));
    EXPECT_TRUE(allOnGuiThread);
    // Each call carries its own index, so position i has to hold i. The handler records a call
    // before answering it, so 1000 replies mean that `seen` is full as well.
    for (int i = 0; i < kCalls; ++i) {
        ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
        ASSERT_EQ(replies[static_cast<std::size_t>(i)], i);
    }
}

TEST_F(MethodChannelTest, ReplyFromAWorkerThreadIsDeliveredOnTheGuiThread)
{
    // Kept outside the handler so that the test can join it; destroying a thread that is still
    // joinable ends the program.
    std::thread worker;
    hostChannel.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
        // The thread takes its own copy of the result, which keeps the reply open after the
        // handler has returned.
        worker = std::thread([result] { result.success(QStringLiteral("late")); });
    });
    QThread* replyThread = nullptr;
    appChannel.invokeMethod(QStringLiteral("x"), {},
                            [&](const MethodReply&) { replyThread = QThread::currentThread(); });
    // The wait comes before the join, because `worker` is started only when the event loop serves
    // the call. Joining earlier would throw, as there would be no thread yet.
    ASSERT_TRUE(korvid::test::waitUntil([&] { return replyThread != nullptr; }));
    worker.join();
    EXPECT_EQ(replyThread, QThread::currentThread());
}

TEST(LinkedMessengers, NothingIsDeliveredAfterThePairIsGone)
{
    // Declared outside the inner scope, so a late delivery could still write to it after the pair
    // is gone.
    bool delivered = false;
    {
        glaze::LinkedMessengers pipe;
        pipe.host().setMessageHandler(QStringLiteral("c"), [&](const QByteArray&, auto reply) {
            delivered = true;
            reply({});
        });
        pipe.app().send(QStringLiteral("c"), QByteArray("x"));
    }
    // Runs whatever events are left; a message that outlived the pair would be delivered here.
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

// A call still queued when the window's pipe goes away ends its caller with WaitAbandoned: left suspended, the
// caller's frame (and every coroutine awaiting it) would never be freed.
TEST(LinkedMessengers, ACallDroppedWithThePairEndsItsCaller)
{
    // Both are on the heap so that the test can choose when each one dies.
    auto pipe = std::make_unique<glaze::LinkedMessengers>();
    auto channel = std::make_unique<MethodChannel>(pipe->app(), QStringLiteral("c"));
    bool abandoned = false;
    bool answered = false;
    auto caller = [](MethodChannel& calling, bool& caught, bool& replied) -> QCoro::Task<> {
        try {
            auto call = calling.call(QStringLiteral("x"));
            co_await std::move(call);
            replied = true;
        } catch (const glaze::WaitAbandoned&) {
            caught = true;
        }
    };
    // Runs up to the wait for the reply and stops there, with the call still queued.
    auto task = caller(*channel, abandoned, answered);
    EXPECT_FALSE(abandoned);
    // The channel was built on the pair's app end, so it goes first.
    channel.reset();
    pipe.reset();
    EXPECT_TRUE(abandoned);
    EXPECT_FALSE(answered);
}

TEST(LinkedMessengers, SendIsNeverServedInsideTheCall)
{
    glaze::LinkedMessengers pipe;
    bool served = false;
    pipe.host().setMessageHandler(QStringLiteral("c"), [&](const QByteArray&, auto) { served = true; });
    pipe.app().send(QStringLiteral("c"), QByteArray("x"));
    // The sender can finish its own step before the other side reacts; the handler runs on a later
    // turn of the event loop.
    EXPECT_FALSE(served);
    ASSERT_TRUE(korvid::test::waitUntil([&] { return served; }));
}

}  // namespace
