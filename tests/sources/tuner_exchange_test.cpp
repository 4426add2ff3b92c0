// Tuner streams against the control stand-in, in virtual time: locking a free tuner with the exchange's own key,
// tuning, waiting for a signal, pointing the stream at the listen address, and freeing the tuner again.
#include "app/foundation/log/logger.h"
#include "app/sources/listen_ports.h"
#include "app/sources/tuner_exchange.h"
#include "tests/peers/tuner_control_peer.h"
#include "tests/support/test_environment.h"

#include <glaze/clock.h>

#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace korvid {
namespace {

using peers::TunerControlRequest;

// Runs tuner exchanges against a control peer on loopback and compares the requests the peer
// received, its locks and targets, and the toasts shown. serve() has to come first, because it
// starts the peer and maps the control port in the endpoints that exchange() passes on.
// startAndWait() and releaseAndWait() launch the coroutines, and runUntil() moves them along by
// taking turns between real socket traffic and steps of virtual time. The last test covers the
// handing out of listen ports on its own.
const QHostAddress kDevice(QStringLiteral("127.0.0.1"));
const QString kListen = QStringLiteral("rtp://127.0.0.1:40500");

class TunerExchangeTest : public testing::Test {
protected:
    void serve(peers::TunerControlOptions options)
    {
        device = std::make_unique<peers::TunerControlPeer>(std::move(options));
        // The peer listens on a port of its own, so the fixed control port is mapped to it;
        // without this, loopback would not lead to the peer.
        endpoints.mapLoopback(kDevice, homerun::kControlPort, static_cast<quint16>(device->start()));
        logger.setToastSink([this](const QString& text, int) { toasts << text; });
    }

    std::shared_ptr<homerun::TunerExchange> exchange(int tuners, const QString& listen = kListen)
    {
        return std::make_shared<homerun::TunerExchange>(
            clock, logger, endpoints,
            homerun::TuneRequest{kDevice, tuners, QStringLiteral("auto:5"), QStringLiteral("3"), listen});
    }

    // Moves virtual time on in 10 ms steps until done() or maxMs; before each step the device's replies to
    // everything sent are read. Returns the virtual time passed.
    int runUntil(const std::function<bool()>& done, int maxMs,
                 const std::vector<std::shared_ptr<homerun::TunerExchange>>& exchanges)
    {
        int passed = 0;
        for (; passed < maxMs; passed += 10) {
            // Sockets work in real time while timeouts run on the virtual clock. Stepping the
            // clock with a reply still under way could let a timeout expire that a prompt device
            // would never cause.
            EXPECT_TRUE(test::waitUntil([&] {
                return std::none_of(exchanges.begin(), exchanges.end(),
                                    [](const auto& one) { return one->awaitingDevice(); });
            }));
            // Checked before the clock moves, so the result holds only the time needed. If done()
            // never turns true, the result is maxMs for the multiples of 10 used here.
            if (done())
                break;
            clock.advance(10);
        }
        return passed;
    }

    // The exchange is taken by value, so the coroutine keeps it alive while suspended. started is
    // a reference and must outlive the task; it stays empty until start() has finished, which
    // tells "not yet" from "failed".
    static QCoro::Task<> begin(std::shared_ptr<homerun::TunerExchange> one, std::optional<bool>& started)
    {
        started = co_await one->start();
    }

    static QCoro::Task<> end(std::shared_ptr<homerun::TunerExchange> one, bool& released)
    {
        co_await one->release();
        released = true;
    }

    bool startAndWait(const std::shared_ptr<homerun::TunerExchange>& one, int* passedMs = nullptr)
    {
        std::optional<bool> started;
        auto task = begin(one, started);
        // The limit of 20 s of virtual time leaves room for the 10 s wait for a signal.
        const int passed = runUntil([&] { return started.has_value(); }, 20'000, {one});
        if (passedMs)
            *passedMs = passed;
        // A start that has not finished within the limit counts as a failure.
        return started.value_or(false);
    }

    void releaseAndWait(const std::shared_ptr<homerun::TunerExchange>& one)
    {
        bool released = false;
        auto task = end(one, released);
        runUntil([&] { return released; }, 10'000, {one});
        ASSERT_TRUE(released);
    }

    // Picks out the writes to one variable in the order they arrived; reads of it are left out.
    std::vector<TunerControlRequest> sets(const std::string& variable) const
    {
        std::vector<TunerControlRequest> found;
        for (const TunerControlRequest& request : device->requests()) {
            if (request.set && request.variable == variable)
                found.push_back(request);
        }
        return found;
    }

    glaze::VirtualClock clock;
    Logger logger{clock};
    homerun::TunerEndpoints endpoints;
    std::unique_ptr<peers::TunerControlPeer> device;
    QStringList toasts;
};

TunerControlRequest get(int tuner, const char* variable)
{
    return {false, tuner, variable, {}, std::nullopt};
}

// The key is empty for a write sent without one, as the write that takes the lock is.
TunerControlRequest set(int tuner, const char* variable, const std::string& value, std::optional<quint32> key)
{
    return {true, tuner, variable, value, key};
}

TEST_F(TunerExchangeTest, LocksTheFreeTunerTunesItAndPointsItsStreamAtTheListenAddress)
{
    // Tuner 0 is taken, so the exchange must move on to tuner 1. Two polls without a signal mean
    // three status reads, the third of which finds it.
    serve({.tuners = 2, .busy = {0}, .statusPollsBeforeSignal = 2});
    const auto one = exchange(2);
    ASSERT_TRUE(startAndWait(one));
    const quint32 key = one->lockKey();
    EXPECT_NE(key, 0u);
    // The first lockkey write carries no key because no lock is held yet. Each later write carries
    // it, while reads do not. The target is read back at the end to see whether it was kept.
    const std::vector<TunerControlRequest> expected{get(0, "lockkey"),
                                                    get(1, "lockkey"),
                                                    set(1, "lockkey", std::to_string(key), std::nullopt),
                                                    set(1, "channel", "auto:5", key),
                                                    set(1, "program", "3", key),
                                                    get(1, "status"),
                                                    get(1, "status"),
                                                    get(1, "status"),
                                                    set(1, "target", kListen.toStdString(), key),
                                                    get(1, "target")};
    EXPECT_EQ(device->requests(), expected);
    EXPECT_EQ(device->lockOf(1), key);
    EXPECT_EQ(device->targetOf(1), kListen.toStdString());

    // The control connection closes 30 s after the target was set; the tuner streams on.
    const int passed = runUntil([&] { return device->connectionsClosed() > 0 || false; }, 29'000, {one});
    EXPECT_EQ(passed, 29'000);
    // With the 29 s already passed this makes 30 s. The close itself travels over a real socket,
    // so it is awaited in real time.
    clock.advance(1'000);
    EXPECT_TRUE(test::waitUntil([&] { return device->connectionsClosed() == 1; }));

    // The control connection is closed by now, so the release has to reach the device over a new
    // one.
    releaseAndWait(one);
    EXPECT_FALSE(device->lockOf(1).has_value());
    EXPECT_EQ(device->targetOf(1), "none");
    EXPECT_EQ(sets("lockkey").back(), set(1, "lockkey", "none", key));
    EXPECT_TRUE(toasts.isEmpty());
}

TEST_F(TunerExchangeTest, ATargetReportedAsNoneIsSetOnceMore)
{
    serve({.tuners = 2, .statusPollsBeforeSignal = 0, .firstTargetNone = true});
    const auto one = exchange(2);
    ASSERT_TRUE(startAndWait(one));
    // The condition is never true, so a full second passes. That gives the second write time to
    // happen and would also show a third.
    runUntil([] { return false; }, 1'000, {one});
    const auto targets = sets("target");
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[1], set(0, "target", kListen.toStdString(), one->lockKey()));
}

TEST_F(TunerExchangeTest, AllTunersLockedGivesTheToastAfterTwoAndAHalfSecondsAndSendsNothingMore)
{
    serve({.tuners = 2, .busy = {0, 1}});
    const auto one = exchange(2);
    int passed = 0;
    EXPECT_FALSE(startAndWait(one, &passed));
    EXPECT_EQ(passed, 2'500);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("No available tuners on: 127.0.0.1")});
    runUntil([] { return false; }, 1'000, {one});
    // Just one lock query for each tuner: nothing was written, and the extra second brought no
    // further attempt.
    EXPECT_EQ(device->requests(), (std::vector{get(0, "lockkey"), get(1, "lockkey")}));
}

TEST_F(TunerExchangeTest, AnyFreeTunerOfTheDeviceIsUsed)
{
    serve({.tuners = 4, .busy = {0, 1}, .statusPollsBeforeSignal = 0});
    const auto one = exchange(4);
    ASSERT_TRUE(startAndWait(one));
    EXPECT_EQ(one->tuner(), 2);
    EXPECT_EQ(device->lockOf(2), one->lockKey());
}

TEST_F(TunerExchangeTest, NoSignalForTenSecondsFreesTheTunerWithAToast)
{
    // With -1 the peer never reports a signal, so the start runs into its time limit.
    serve({.tuners = 2, .statusPollsBeforeSignal = -1});
    const auto one = exchange(2);
    EXPECT_FALSE(startAndWait(one));
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts[0].startsWith(QStringLiteral("No signal on tuner 0"))) << toasts[0].toStdString();
    EXPECT_FALSE(device->lockOf(0).has_value());
    // The only target written is "none", so the stream was never pointed at the listen address.
    EXPECT_TRUE(sets("target").size() == 1 && sets("target")[0].value == "none");
}

TEST_F(TunerExchangeTest, TwoStreamsLockTwoTunersWithTheirOwnKeysAndEachFreesItsOwn)
{
    serve({.tuners = 2, .statusPollsBeforeSignal = 0});
    const auto first = exchange(2, QStringLiteral("rtp://127.0.0.1:40501"));
    ASSERT_TRUE(startAndWait(first));
    const auto second = exchange(2, QStringLiteral("rtp://127.0.0.1:40502"));
    ASSERT_TRUE(startAndWait(second));
    EXPECT_EQ(first->tuner(), 0);
    EXPECT_EQ(second->tuner(), 1);
    EXPECT_NE(first->lockKey(), second->lockKey());
    // The key is no part of the listen address that anyone on the network sees.
    EXPECT_NE(first->lockKey(), 1u);
    EXPECT_NE(second->lockKey(), 1u);
    EXPECT_EQ(device->targetOf(1), "rtp://127.0.0.1:40502");

    releaseAndWait(second);
    EXPECT_EQ(device->lockOf(0), first->lockKey());
    EXPECT_FALSE(device->lockOf(1).has_value());
    // releaseNow() is not awaited, so the test watches the peer for the lock to go, without moving
    // the virtual clock.
    first->releaseNow();
    EXPECT_TRUE(test::waitUntil([&] { return !device->lockOf(0).has_value(); }));
}

TEST_F(TunerExchangeTest, RepliesSplitOverChunksAreReadAndDamagedOnesAreDropped)
{
    serve({.tuners = 2, .statusPollsBeforeSignal = 0, .splitReplies = true});
    ASSERT_TRUE(startAndWait(exchange(2)));
    device.reset();
    // The old mapping is cleared along with the old peer, and serve() then maps the new peer's
    // port.
    endpoints = {};
    serve({.tuners = 2, .statusPollsBeforeSignal = 0, .badCrc = true});
    EXPECT_FALSE(startAndWait(exchange(2)));
    // Replies with a bad checksum count as no answer, so the result is the same toast as for a
    // fully occupied device. The single entry also shows that the first run, with split replies,
    // gave none.
    EXPECT_EQ(toasts, QStringList{QStringLiteral("No available tuners on: 127.0.0.1")});
}

TEST_F(TunerExchangeTest, AnUnreachableDeviceFailsTheStart)
{
    serve({});
    const quint16 closedPort = static_cast<quint16>(device->port());
    device.reset();
    endpoints.mapLoopback(kDevice, homerun::kControlPort, closedPort);
    const auto one = exchange(2);
    std::exception_ptr error;
    // The lambda captures nothing and gets its state as parameters. Captures would be gone with
    // the lambda at the end of this statement, while the coroutine is still suspended.
    auto task = [](std::shared_ptr<homerun::TunerExchange> stream, std::exception_ptr& failure) -> QCoro::Task<> {
        try {
            co_await stream->start();
        } catch (...) {
            failure = std::current_exception();
        }
    }(one, error);
    runUntil([&] { return error != nullptr; }, 6'000, {one});
    EXPECT_TRUE(error);
}

TEST(ListenPorts, APortBoundElsewhereOrHandedOutIsNotGivenAgain)
{
    const QHostAddress loopback(QHostAddress::LocalHost);
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(loopback, 0));
    const quint16 bound = holder.localPort();
    QUdpSocket spare;
    ASSERT_TRUE(spare.bind(loopback, 0));
    const quint16 free = spare.localPort();
    spare.close();

    homerun::ListenPorts ports;
    // The first take skips bound and gets free, leaving next at 2. The second take finds only the
    // port already handed out and the one in use, and gives up instead of drawing forever.
    std::vector<quint16> draws{bound, free, free, bound};
    std::size_t next = 0;
    const auto draw = [&] {
        return draws[next++ % draws.size()];
    };
    EXPECT_EQ(ports.take(loopback, draw), free);
    // The port handed out is not handed out twice, nor is the one another socket holds.
    EXPECT_EQ(ports.take(loopback, draw), std::nullopt);
    ports.giveBack(free);
    // Index 1 is free, so the next draw offers that port at once, and the take succeeds only
    // because it was given back.
    next = 1;
    EXPECT_EQ(ports.take(loopback, draw), free);
}

}  // namespace
}  // namespace korvid
