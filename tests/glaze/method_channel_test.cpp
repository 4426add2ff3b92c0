#include "glaze/linked_messenger.h"
#include "glaze/method_channel.h"
#include "glaze/standard_method_codec.h"
#include "tests/support/test_environment.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using glaze::MethodCall;
using glaze::MethodChannel;
using glaze::MethodReply;
using glaze::MethodResult;
using glaze::Value;

namespace {

class MethodChannelTest : public testing::Test {
protected:
    glaze::LinkedMessengers pipe;
    MethodChannel hostChannel{pipe.host(), u"org.korvid.player/communicate"_qs};
    MethodChannel appChannel{pipe.app(), u"org.korvid.player/communicate"_qs};

    MethodReply callAndWait(MethodChannel& channel, const QString& method, Value arguments = {})
    {
        return korvid::test::runTask(channel.call(method, std::move(arguments)));
    }
};

TEST_F(MethodChannelTest, CallsBothWaysWithEveryReplyKind)
{
    hostChannel.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
        if (call.method == u"echo"_qs)
            result.success(call.arguments);
        else if (call.method == u"fail"_qs)
            result.error(u"E1"_qs, u"no"_qs, 3);
        else
            result.notImplemented();
    });
    appChannel.setMethodCallHandler([](const MethodCall&, MethodResult result) { result.success(u"app"_qs); });

    const Value args = glaze::ValueMap{{u"b"_qs, 1}, {u"a"_qs, u"x"_qs}};
    const MethodReply echoed = callAndWait(appChannel, u"echo"_qs, args);
    EXPECT_EQ(echoed.kind, MethodReply::Kind::Success);
    EXPECT_EQ(echoed.result, args);
    const MethodReply failed = callAndWait(appChannel, u"fail"_qs);
    EXPECT_EQ(failed.kind, MethodReply::Kind::Error);
    EXPECT_EQ(failed.errorCode, u"E1"_qs);
    EXPECT_EQ(failed.errorDetails, Value(3));
    EXPECT_EQ(callAndWait(appChannel, u"other"_qs).kind, MethodReply::Kind::NotImplemented);
    EXPECT_EQ(callAndWait(hostChannel, u"ping"_qs).result, Value(u"app"_qs));
}

TEST_F(MethodChannelTest, UnservedChannelAndDroppedResultAnswerNotImplemented)
{
    EXPECT_EQ(callAndWait(appChannel, u"x"_qs).kind, MethodReply::Kind::NotImplemented);
    hostChannel.setMethodCallHandler([](const MethodCall&, MethodResult) {});
    EXPECT_EQ(callAndWait(appChannel, u"x"_qs).kind, MethodReply::Kind::NotImplemented);
}

TEST_F(MethodChannelTest, FirstReplyWins)
{
    hostChannel.setMethodCallHandler([](const MethodCall&, MethodResult result) {
        const MethodResult copy = result;
        result.success(1);
        EXPECT_TRUE(copy.hasReplied());
        copy.success(2);
        copy.error(u"late"_qs);
    });
    int replies = 0;
    Value got;
    appChannel.invokeMethod(u"x"_qs, {}, [&](const MethodReply& reply) {
        ++replies;
        got = reply.result;
    });
    ASSERT_TRUE(korvid::test::waitUntil([&] { return replies > 0; }));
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
    pipe.app().send(u"org.korvid.player/communicate"_qs, QByteArray("\x05\x40garbage"), [&](const QByteArray& a) {
        answer = a;
        answered = true;
    });
    ASSERT_TRUE(korvid::test::waitUntil([&] { return answered; }));
    EXPECT_FALSE(handlerRan);
    EXPECT_EQ(glaze::StandardMethodCodec::decodeEnvelope(answer).errorCode, u"DECODE_ERROR"_qs);
}

TEST_F(MethodChannelTest, ThousandCallsFromAnotherThreadArriveInOrderOnTheGuiThread)
{
    constexpr int kCalls = 1000;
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
            appChannel.invokeMethod(u"n"_qs, i, [&, gui](const MethodReply& reply) {
                allOnGuiThread = allOnGuiThread && QThread::currentThread() == gui;
                replies.push_back(reply.result.toInt());
            });
        }
    });
    sender.join();
    ASSERT_TRUE(korvid::test::waitUntil([&] { return replies.size() == kCalls; }));
    EXPECT_TRUE(allOnGuiThread);
    for (int i = 0; i < kCalls; ++i) {
        ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
        ASSERT_EQ(replies[static_cast<std::size_t>(i)], i);
    }
}

TEST_F(MethodChannelTest, ReplyFromAWorkerThreadIsDeliveredOnTheGuiThread)
{
    std::thread worker;
    hostChannel.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
        worker = std::thread([result] { result.success(u"late"_qs); });
    });
    QThread* replyThread = nullptr;
    appChannel.invokeMethod(u"x"_qs, {}, [&](const MethodReply&) { replyThread = QThread::currentThread(); });
    ASSERT_TRUE(korvid::test::waitUntil([&] { return replyThread != nullptr; }));
    worker.join();
    EXPECT_EQ(replyThread, QThread::currentThread());
}

TEST(LinkedMessengers, NothingIsDeliveredAfterThePairIsGone)
{
    bool delivered = false;
    {
        glaze::LinkedMessengers pipe;
        pipe.host().setMessageHandler(u"c"_qs, [&](const QByteArray&, auto reply) {
            delivered = true;
            reply({});
        });
        pipe.app().send(u"c"_qs, QByteArray("x"));
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}

TEST(LinkedMessengers, SendIsNeverServedInsideTheCall)
{
    glaze::LinkedMessengers pipe;
    bool served = false;
    pipe.host().setMessageHandler(u"c"_qs, [&](const QByteArray&, auto) { served = true; });
    pipe.app().send(u"c"_qs, QByteArray("x"));
    EXPECT_FALSE(served);
    ASSERT_TRUE(korvid::test::waitUntil([&] { return served; }));
}

}  // namespace
