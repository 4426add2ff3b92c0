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
        allOnWorkerThread = allOnWorkerThread && message[QStringLiteral("ownThread")].toBool();
    });
    for (int i = 0; i < 500; ++i)
        worker.send(glaze::ValueMap{{QStringLiteral("n"), i}});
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
}
