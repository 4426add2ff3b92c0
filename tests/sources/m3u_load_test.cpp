// Loading and testing M3U sources on the GUI thread, against the stand-in playlist host.
#include "app/caches/file_cache_manager.h"
#include "app/sources/m3u.h"
#include "app/sources/m3u_playlist.h"
#include "tests/peers/playlist_host.h"
#include "tests/sources/sources_test_support.h"
#include "tests/support/test_environment.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <memory>

namespace korvid {
namespace {

using test::runTask;

// A playlist address that carries a secret in its path, as many providers' addresses do.
constexpr char kSecretPath[] = "/get/secret-token-42/playlist.m3u";

// The context is built from the logger, catalogue, cache, clock and window, and members are
// initialised in the order they stand, so those must stay declared above ctx. The host has no
// address until SetUp starts it, so url() gives a usable address only after that.
class M3uLoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        base = host.start();
        cache.emptyCache();  // the store is shared by the process: start from nothing
        // Toasts are gathered in a list so that a test can check both how many were shown and what
        // they said.
        h.logger.setToastSink([this](const QString& message, int) { toasts << message; });
    }

    QString url(const char* path) const { return QString::fromStdString(base) + QString::fromUtf8(path); }

    // The checks on the served playlist lean on these numbers: five categories, 100 channels.
    peers::PlaylistHost host{peers::PlaylistHostOptions{.entries = 100, .groups = 5}};
    std::string base;
    test::SourcesHarness h;
    CCacheManager cache{h.logger, h.clock, h.network};
    ProviderData catalogue;
    std::shared_ptr<int> window = std::make_shared<int>(0);
    m3u::M3uLoadContext ctx{h.logger, catalogue, cache, {}, h.clock, window};
    QStringList toasts;
};

// Sums the lists of all the source's categories. A source that isn't in the catalogue gives 0, the
// same as one whose categories are all empty.
qsizetype channelCount(const ProviderData& catalogue, const QString& source)
{
    qsizetype count = 0;
    if (const auto* lists = catalogue.chans.find(source)) {
        for (const auto& [id, list] : *lists) {
            count += static_cast<qsizetype>(list.size());
        }
    }
    return count;
}

// The first load must download and the second must not. The log shows which way each went, and the
// host's own count of requests proves it.
TEST_F(M3uLoadTest, LoadsThePlaylistAndThenServesItFromTheCache)
{
    {
        // The inner block ends this capture before the second one begins, so each load is judged
        // by its own log.
        test::CapturedOutput output;
        runTask(m3u::doM3u(ctx, QString::fromStdString(host.playlistUrl()), QStringLiteral("Src")));
        const QString log = output.take();
        EXPECT_TRUE(log.contains(QStringLiteral("❌ CACHE_MISS: M3U data for 'Src' - downloading")));
        // The 5 is the number of groups the host puts in its playlist.
        EXPECT_TRUE(log.contains(QStringLiteral("done doM3u 5")));
        EXPECT_FALSE(log.contains(QString::fromStdString(base)));
    }
    EXPECT_EQ(catalogue.cats.find(QStringLiteral("Src"))->size(), 5);
    EXPECT_EQ(channelCount(catalogue, QStringLiteral("Src")), 100);
    // Category ids are decimal strings counted from 1, so "1" is the group met first in the
    // playlist.
    const XChannel& first = catalogue.chans.find(QStringLiteral("Src"))->find(QStringLiteral("1"))->front();
    EXPECT_EQ(first.name, QStringLiteral("Channel 1"));
    EXPECT_EQ(first.link, QString::fromStdString(base) + QStringLiteral("/stream/1.ts"));

    test::CapturedOutput output;
    runTask(m3u::doM3u(ctx, QString::fromStdString(host.playlistUrl()), QStringLiteral("Src")));
    EXPECT_TRUE(output.take().contains(QStringLiteral("🎯 CACHE_HIT: M3U data for 'Src'")));
    EXPECT_EQ(host.countRequests("playlist"), 1u);
}

// The load is stopped at its wait, everything it was given is destroyed, and then it is resumed.
// It has to end without touching the catalogue or the context again.
TEST_F(M3uLoadTest, AWindowClosedDuringTheLoadIsNotWrittenAfterTheWait)
{
    QString text = QStringLiteral("#EXTM3U\n");
    for (int group = 1; group <= 12; ++group) {
        // arg() replaces every %1 at once, so group 3 becomes G3, Ch3 and /3.ts. Twelve groups are
        // enough to reach the wait before the tenth.
        text += QStringLiteral("#EXTINF:-1 group-title=\"G%1\",Ch%1\nhttp://127.0.0.1/%1.ts\n").arg(group);
    }
    // This clock moves only when told to, so the load can't get past its wait while the window is
    // being taken down.
    glaze::VirtualClock clock;
    // Catalogue and context live on the heap so that they can be freed while the load is still
    // suspended. The fixture's own would outlive it and hide a late write.
    auto closing = std::make_unique<ProviderData>();
    auto closingWindow = std::make_shared<int>(0);
    auto closingCtx =
        std::make_unique<m3u::M3uLoadContext>(m3u::M3uLoadContext{h.logger, *closing, cache, {}, clock, closingWindow});
    auto load = m3u::parseM3u(*closingCtx, text, QStringLiteral("Src"));
    ASSERT_FALSE(load.isReady());  // waiting before the tenth group
    EXPECT_EQ(closing->cats.find(QStringLiteral("Src"))->size(), 9);

    closingWindow.reset();  // the window closes: its context and catalogue go with it
    closingCtx.reset();
    closing.reset();
    // Advancing by nothing is enough to let the waiting load go on, and it must then finish rather
    // than stay suspended.
    clock.advance(0);
    EXPECT_TRUE(load.isReady());
}

// The first load leaves categories 1 (A) and 2 (B). After the second only C may remain, numbered
// from 1 again; a merge would leave more than one category or more than one channel.
TEST_F(M3uLoadTest, SecondLoadReplacesTheSourceCompletely)
{
    runTask(m3u::parseM3u(ctx,
                          QStringLiteral("#EXTM3U\n#EXTINF:-1 group-title=\"A\",One\nhttp://1\n"
                                         "#EXTINF:-1 group-title=\"B\",Two\nhttp://2\n"),
                          QStringLiteral("Src")));
    runTask(m3u::parseM3u(ctx, QStringLiteral("#EXTM3U\n#EXTINF:-1 group-title=\"C\",Three\nhttp://3\n"),
                          QStringLiteral("Src")));
    const auto& cats = *catalogue.cats.find(QStringLiteral("Src"));
    ASSERT_EQ(cats.size(), 1);
    EXPECT_EQ(cats.find(QStringLiteral("1"))->storedName, QStringLiteral("C"));
    EXPECT_EQ(channelCount(catalogue, QStringLiteral("Src")), 1);
}

// Text without a header has to throw before the old records are replaced, so the one channel
// loaded first is still counted.
TEST_F(M3uLoadTest, RefusedPlaylistLeavesTheSourceAsItWas)
{
    runTask(m3u::parseM3u(ctx, QStringLiteral("#EXTM3U\n#EXTINF:-1,One\nhttp://1\n"), QStringLiteral("Src")));
    EXPECT_THROW(runTask(m3u::parseM3u(ctx, QStringLiteral("<html>not a playlist</html>"), QStringLiteral("Src"))),
                 m3u::PlaylistError);
    EXPECT_EQ(channelCount(catalogue, QStringLiteral("Src")), 1);
}

// doM3u does not let the failed download escape as an exception: it shows one toast, writes a log
// line and keeps the channel loaded earlier.
TEST_F(M3uLoadTest, FailedDownloadToastsWithTheAddressHidden)
{
    host.setFaults(kSecretPath, peers::PeerFaults{.status = 500});
    // With a document set, the path is known to the host, so the failure is the 500 and not the
    // 404 of an unknown path.
    host.setDocument(kSecretPath, "#EXTM3U\n");
    runTask(m3u::parseM3u(ctx, QStringLiteral("#EXTM3U\n#EXTINF:-1,Kept\nhttp://1\n"), QStringLiteral("Src")));

    test::CapturedOutput output;
    runTask(m3u::doM3u(ctx, url(kSecretPath), QStringLiteral("Src")));
    const QString log = output.take();
    // The count is asserted, not just expected, because the next lines read toasts[0].
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts[0].startsWith(QStringLiteral("Error with M3U: "))) << toasts[0].toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Caught error getting m3u: ")));
    for (const QString& text : {toasts[0], log}) {
        EXPECT_FALSE(text.contains(u"secret-token-42")) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromStdString(base))) << text.toStdString();
    }
    EXPECT_EQ(channelCount(catalogue, QStringLiteral("Src")), 1);
}

struct TestM3uCase {
    const char* name;
    std::optional<std::string> body;  // none: the host answers 404
    const char* expected;             // exact, or a part of the answer when partial
    bool partial = false;
};

// Adds the table's parameter to the loading fixture, so each row gets a fresh host and an emptied
// cache.
class TestM3uTest : public M3uLoadTest, public testing::WithParamInterface<TestM3uCase> {};

// The answer is the text shown to the user, and an empty one means the playlist works. Whatever
// the outcome, it must not carry the token from the path.
TEST_P(TestM3uTest, AnswersTheForm)
{
    if (GetParam().body) {
        host.setDocument(kSecretPath, *GetParam().body);
    }
    const QString result = runTask(m3u::testM3U(ctx, url(kSecretPath)));
    if (GetParam().partial) {
        EXPECT_TRUE(result.contains(QString::fromUtf8(GetParam().expected))) << result.toStdString();
    } else {
        EXPECT_EQ(result, QString::fromUtf8(GetParam().expected));
    }
    EXPECT_FALSE(result.contains(u"secret-token-42")) << result.toStdString();
}

// HeaderOnly reports length 8: seven characters of #EXTM3U and the line feed. The partial rows
// check only the telling part of a longer message.
INSTANTIATE_TEST_SUITE_P(Table, TestM3uTest,
                         testing::Values(TestM3uCase{"Works", "#EXTM3U\n#EXTINF:-1,A\nhttp://a\n", ""},
                                         TestM3uCase{"EmptyBody", "", "URL did not return data"},
                                         TestM3uCase{"HeaderOnly", "#EXTM3U\n", "M3U did not parse, data length: 8"},
                                         TestM3uCase{"NoHeader", "hello\n", "Invalid M3U playlist", true},
                                         TestM3uCase{"NotFound", std::nullopt, "Invalid statusCode: 404", true}),
                         test::CaseName());

}  // namespace
}  // namespace korvid
