// The window's EPG worker end to end: a guide file through the real worker thread into the catalogue.
#include "app/epg/epg_update_notifier.h"
#include "app/epg/epg_worker_client.h"
#include "tests/epg/guide_builder.h"
#include "tests/epg/test_window.h"
#include "tests/foundation/stdout_capture.h"
#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvid {
namespace {

constexpr qint64 kNowMs = test::kGuideNowMs;
constexpr qint64 kNow = kNowMs / 1000;
constexpr qint64 kHour = 3600;

struct CountingNotifier : EpgUpdateNotifier {
    void notifyEpgUpdate(const QString&) override { ++updates; }
    void queueStreamedEpgNotification(const QString&) override { ++queued; }
    void notifyEpgProgress(const QString&, qint64, qint64, bool complete) override { completeProgress += complete; }
    int updates = 0;
    int queued = 0;
    int completeProgress = 0;
};

class EpgWorkerClientTest : public testing::Test {
protected:
    EpgWorkerClientTest()
    {
        // A catch-up depth without tv_archive 1 does not count.
        globals.p.chans[QStringLiteral("src")][QStringLiteral("1")] = {test::liveChannel(QStringLiteral("ch0"), 1, 3),
                                                                       test::liveChannel(QStringLiteral("ch1"), 0, 9)};
    }

    test::TestWindow window;
    QTemporaryDir& dir = window.dir;
    Globals& globals = window.globals;
    CountingNotifier notifier;
    EpgWorkerClient client{globals, notifier};
};

TEST_F(EpgWorkerClientTest, FillsTheCatalogueWithTheInMemoryWindow)
{
    EXPECT_EQ(client.maxArchiveDaysForProvider(QStringLiteral("src")), 3);
    EXPECT_EQ(client.maxArchiveDaysForProvider(QStringLiteral("none")), 0);

    test::GuideBuilder guide;
    guide.schedule(3, 48, kNow - 24 * kHour);
    const QString path = dir.filePath(QStringLiteral("guide.xml"));
    ASSERT_TRUE(test::writeFile(path, QByteArray::fromStdString(guide.document())));

    const glaze::Value reply = test::runTask(client.processEpgFromFilePath(path, QStringLiteral("src")), 60000);
    EXPECT_EQ(reply, glaze::Value(glaze::ValueMap{{QStringLiteral("status"), QStringLiteral("complete")}}));
    ASSERT_EQ(globals.p.epgChans.size(), 3);
    // From now (now - 2 h for the archive channel) to now + 4 h.
    EXPECT_EQ(globals.p.epgProgs.find(QStringLiteral("ch0"))->size(), 8u);
    EXPECT_EQ(globals.p.epgProgs.find(QStringLiteral("ch1"))->size(), 6u);
    EXPECT_EQ(globals.p.epgProgs.find(QStringLiteral("ch2"))->size(), 6u);
    EXPECT_EQ(notifier.updates, 1);  // "all" at completion
    EXPECT_EQ(notifier.completeProgress, 1);
}

TEST_F(EpgWorkerClientTest, AFailedRequestThrowsTheWorkersError)
{
    const QString missing = dir.filePath(QStringLiteral("missing.xml"));
    try {
        test::runTask(client.processEpgFromFilePath(missing, QStringLiteral("src")), 60000);
        FAIL() << "no error";
    } catch (const EpgProcessingError& e) {
        EXPECT_TRUE(QString::fromStdString(e.what()).startsWith(
            QStringLiteral("Failed during file streaming parse: cannot open")));
    }
    // The worker lives on for the next request.
    test::GuideBuilder guide;
    guide.schedule(1, 10, kNow);
    const QString path = dir.filePath(QStringLiteral("guide.xml"));
    ASSERT_TRUE(test::writeFile(path, QByteArray::fromStdString(guide.document())));
    EXPECT_NO_THROW(test::runTask(client.processEpgFromFilePath(path), 60000));
    EXPECT_FALSE(globals.p.epgProgs.empty());
}

// The worker thread masks the window's registered secrets (here a playlist token) in its lines and error texts.
TEST_F(EpgWorkerClientTest, TheWorkerHidesTheWindowsSecretsInItsErrors)
{
    globals.credentialMask().addSecret(QStringLiteral("tok-4Z9"));
    const QString missing = dir.filePath(QStringLiteral("tok-4Z9/guide.xml"));
    test::StdoutCapture out;
    try {
        test::runTask(client.processEpgFromFilePath(missing, QStringLiteral("src")), 60000);
        FAIL() << "no error";
    } catch (const EpgProcessingError& e) {
        const QString text = QString::fromStdString(e.what());
        EXPECT_TRUE(text.contains(QStringLiteral("/****/guide.xml"))) << e.what();
        EXPECT_FALSE(text.contains(QStringLiteral("tok-4Z9"))) << e.what();
    }
    EXPECT_FALSE(out.take().contains(QStringLiteral("tok-4Z9")));
}

// A window closed while its guide is read: the request still pending ends with an error once the loop runs again,
// and nothing of the closed window is touched.
TEST_F(EpgWorkerClientTest, ClosingTheWindowMidRequestEndsTheRequestWithAnError)
{
    test::GuideBuilder guide;
    guide.schedule(64, 700, kNow - 24 * kHour);
    const QString path = dir.filePath(QStringLiteral("big.xml"));
    ASSERT_TRUE(test::writeFile(path, QByteArray::fromStdString(guide.document())));

    auto closing = std::make_unique<EpgWorkerClient>(globals, notifier);
    QCoro::Task<glaze::Value> request = closing->processEpgFromFilePath(path, QStringLiteral("src"));
    closing.reset();
    try {
        test::runTask(std::move(request), 60000);
        FAIL() << "no error";
    } catch (const EpgProcessingError& e) {
        EXPECT_STREQ(e.what(), "the window closed before the guide was read");
    }
}

}  // namespace
}  // namespace korvid
