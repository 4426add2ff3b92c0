/*
 * Checks that work handed to another thread comes back complete, in order and with its errors. The
 * worker test sends numbered messages to a body that echoes them and gathers the replies in a
 * receiver until the full number has arrived. The compute tests run a task to its end through
 * runTask and look at its value, its exception or the number of copies made on the way.
 */
#include "glaze/compute.h"
#include "glaze/worker.h"

#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QThread>

namespace {

// Echoes each message with the thread it ran on.
class EchoBody final : public glaze::WorkerBody {
public:
    void onMessage(glaze::Value message, glaze::WorkerPort& port) override
    {
        // qApp belongs to the thread that created it, so a different current thread means that the
        // body does not run on the application's thread.
        const bool onOwnThread = QThread::currentThread() != qApp->thread();
        port.send(glaze::ValueMap{{QStringLiteral("n"), message[QStringLiteral("n")]},
                                  {QStringLiteral("ownThread"), onOwnThread}});
    }
};

}  // namespace

TEST(Worker, RepliesInOrderFromItsOwnThread)
{
    glaze::Worker worker(QStringLiteral("echo"), [] { return std::make_unique<EchoBody>(); });
    std::vector<std::int64_t> received;
    bool allOnWorkerThread = true;
    worker.setReceiver([&](glaze::Value message) {
        received.push_back(message[QStringLiteral("n")].toInt());
        // The && keeps the flag false once a single reply reports the wrong thread, so one late
        // check covers the 500 replies.
        allOnWorkerThread = allOnWorkerThread && message[QStringLiteral("ownThread")].toBool();
    });
    for (int i = 0; i < 500; ++i)
        worker.send(glaze::ValueMap{{QStringLiteral("n"), i}});
    // An assert, because the loop below indexes entries 0 to 499 and must not run on a shorter
    // vector.
    ASSERT_TRUE(korvid::test::waitUntil([&] { return received.size() == 500; }));
    EXPECT_TRUE(allOnWorkerThread);
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(received[static_cast<std::size_t>(i)], i);
}

TEST(Compute, ReturnsResultAndRethrows)
{
    EXPECT_EQ(korvid::test::runTask(glaze::compute([] { return 6 * 7; })), 42);
    EXPECT_THROW(korvid::test::runTask(glaze::compute([]() -> int { throw std::runtime_error("boom"); })),
                 std::runtime_error);
    // A callable that returns void has no value to bring back, so its normal end and its exception
    // are checked separately from the int case.
    EXPECT_NO_THROW(korvid::test::runTask(glaze::compute([] {})));
    EXPECT_THROW(korvid::test::runTask(glaze::compute([] { throw std::runtime_error("boom"); })), std::runtime_error);
}

// A result that counts its copies: a large result copied on the awaiting thread allocates there element by element.
struct CountedResult {
    // Shared by all instances, since the copy to be caught may happen on an object the test never
    // sees.
    static inline int copies = 0;
    std::vector<int> items;
    CountedResult() = default;
    CountedResult(const CountedResult& other) : items(other.items) { ++copies; }
    CountedResult(CountedResult&&) noexcept = default;
    CountedResult& operator=(const CountedResult& other)
    {
        items = other.items;
        ++copies;
        return *this;
    }
    CountedResult& operator=(CountedResult&&) noexcept = default;
};

TEST(Compute, MovesTheResultBackWithoutCopying)
{
    // The counter outlives a test, so it starts again from zero here.
    CountedResult::copies = 0;
    const CountedResult result = korvid::test::runTask(glaze::compute([] {
        CountedResult built;
        built.items.assign(1000, 7);
        return built;
    }));
    EXPECT_EQ(result.items.size(), 1000u);
    EXPECT_EQ(CountedResult::copies, 0);
    // A result that cannot be copied at all comes back too.
    const auto owned = korvid::test::runTask(glaze::compute([] { return std::make_unique<int>(5); }));
    // Stops the test on an empty pointer before the next line dereferences it.
    ASSERT_TRUE(owned);
    EXPECT_EQ(*owned, 5);
}
