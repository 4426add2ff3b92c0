// The player's pure pieces: address policy, proxy descriptors, media options, masking and the serial queue.
#include "host/player/host_credential_mask.h"
#include "host/player/local_proxy_descriptor.h"
#include "host/player/native_vlc_factory.h"
#include "host/player/player_address.h"
#include "host/player/serial_queue.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

namespace korvid::host {
namespace {

struct AddressCase {
    const char* name;
    const char* address;
    bool playable;
};

class PlayableAddress : public testing::TestWithParam<AddressCase> {};

TEST_P(PlayableAddress, FollowsWhatThePlayerMayOpen)
{
    EXPECT_EQ(playableAddress(QString::fromUtf8(GetParam().address)).has_value(), GetParam().playable);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayableAddress,
                         testing::Values(AddressCase{"Http", "http://example.invalid/live/a/b/1.ts", true},
                                         AddressCase{"Https", "https://example.invalid/x.m3u8", true},
                                         AddressCase{"LoopbackProxy", "http://127.0.0.1:8123/media/abc", true},
                                         AddressCase{"Rtsp", "rtsp://cam.invalid/stream", true},
                                         AddressCase{"Rtmp", "rtmp://live.invalid/app/key", true},
                                         AddressCase{"Mms", "mms://radio.invalid/stream", true},
                                         AddressCase{"UdpMulticast", "udp://@239.0.0.1:1234", true},
                                         AddressCase{"RtpMulticastWithoutHost", "rtp://@:5004", true},
                                         AddressCase{"UpperCaseScheme", "HTTP://example.invalid/a.ts", true},
                                         AddressCase{"File", "file:///etc/passwd", false},
                                         AddressCase{"Screen", "screen://", false},
                                         AddressCase{"V4l2", "v4l2:///dev/video0", false},
                                         AddressCase{"Smb", "smb://share.invalid/movie.mkv", false},
                                         AddressCase{"BarePath", "/etc/passwd", false},
                                         AddressCase{"HttpWithoutHost", "http:///x.ts", false},
                                         AddressCase{"Empty", "", false}, AddressCase{"Blank", "   ", false},
                                         AddressCase{"Garbage", "http://exa mple.invalid/", false}),
                         test::CaseName());

TEST(LocalProxyDescriptorTest, ParsesACompleteMapWithHeaders)
{
    const glaze::Value value = glaze::ValueMap{
        {QStringLiteral("mediaId"), QStringLiteral("m1")},
        {QStringLiteral("localUrl"), QStringLiteral("http://127.0.0.1:9000/m1")},
        {QStringLiteral("originalUrl"), QStringLiteral("http://origin.invalid/movie/u/p/1.mp4")},
        {QStringLiteral("mediaType"), QStringLiteral("mp4")},
        {QStringLiteral("host"), QStringLiteral("127.0.0.1")},
        {QStringLiteral("port"), 9000.0},
        {QStringLiteral("headers"), glaze::ValueMap{{QStringLiteral("X-A"), QStringLiteral("a")},
                                                    {QStringLiteral("X-N"), 5},
                                                    {QStringLiteral("X-L"), glaze::ValueList{1}}}},
    };
    const auto descriptor = LocalProxyDescriptor::fromValue(value);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->port, 9000);
    const std::map<QString, QString> headers{{QStringLiteral("X-A"), QStringLiteral("a")},
                                             {QStringLiteral("X-N"), QStringLiteral("5")}};
    EXPECT_EQ(descriptor->headers, headers);
}

struct DescriptorCase {
    const char* name;
    const char* removedKey;  // a required key left out, or null
    glaze::Value port;
    glaze::Value headers;
    bool parses;
    bool hasHeaders;
};

class LocalProxyDescriptorCases : public testing::TestWithParam<DescriptorCase> {};

TEST_P(LocalProxyDescriptorCases, RequiredKeysAndHeaderRules)
{
    glaze::ValueMap map{
        {QStringLiteral("mediaId"), QStringLiteral("m")},     {QStringLiteral("localUrl"), QStringLiteral("l")},
        {QStringLiteral("originalUrl"), QStringLiteral("o")}, {QStringLiteral("mediaType"), QStringLiteral("t")},
        {QStringLiteral("host"), QStringLiteral("h")},        {QStringLiteral("port"), GetParam().port},
        {QStringLiteral("headers"), GetParam().headers},
    };
    if (GetParam().removedKey)
        map.remove(QString::fromUtf8(GetParam().removedKey));
    const auto descriptor = LocalProxyDescriptor::fromValue(map);
    ASSERT_EQ(descriptor.has_value(), GetParam().parses);
    if (descriptor) {
        EXPECT_EQ(descriptor->headers.has_value(), GetParam().hasHeaders);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalProxyDescriptorCases,
    testing::Values(DescriptorCase{"Complete", nullptr, 80, {}, true, false},
                    DescriptorCase{"RealPortWithFraction", nullptr, 80.7, {}, true, false},
                    DescriptorCase{"NoPort", "port", {}, {}, false, false},
                    DescriptorCase{"TextPort", nullptr, QStringLiteral("80"), {}, false, false},
                    DescriptorCase{"NoMediaId", "mediaId", 80, {}, false, false},
                    DescriptorCase{"NoHost", "host", 80, {}, false, false},
                    DescriptorCase{"HeadersNotAMap", nullptr, 80, glaze::ValueList{QStringLiteral("a")}, true, false},
                    DescriptorCase{"OnlyDroppedHeaders", nullptr, 80,
                                   glaze::ValueMap{{QStringLiteral("a"), glaze::ValueList{}}}, true, false}),
    test::CaseName());

TEST(LocalProxyDescriptorTest, ANonMapIsNoDescriptor)
{
    EXPECT_FALSE(LocalProxyDescriptor::fromValue(QStringLiteral("x")));
}

TEST(MediaOptions, SeventeenOptionsWithSoftwareDecodingAndTheGivenCaching)
{
    const MediaOptions options = NativeVLCFactory::getOptimalMediaOptions(QStringLiteral("Agent/1"), 300);
    EXPECT_EQ(options.size(), 17U);
    EXPECT_EQ(options.at(QStringLiteral("network-caching")), u"300");
    EXPECT_EQ(options.at(QStringLiteral("http-user-agent")), u"Agent/1");
    EXPECT_EQ(options.at(QStringLiteral("avcodec-hw")), u"none");
    EXPECT_EQ(options.at(QStringLiteral("http-reconnect")), QString());
}

struct CacheCase {
    const char* name;
    std::optional<std::int64_t> requested;
    int expected;
};

class NetworkCache : public testing::TestWithParam<CacheCase> {};

TEST_P(NetworkCache, HonoursTheRequestWithinLimits)
{
    EXPECT_EQ(NativeVLCFactory::networkCacheMsFor(GetParam().requested), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NetworkCache,
                         testing::Values(CacheCase{"Absent", std::nullopt, 5000}, CacheCase{"ProxyValue", 300, 300},
                                         CacheCase{"TooSmall", 0, 100}, CacheCase{"Negative", -5, 100},
                                         CacheCase{"TooLarge", 3'600'000, 60000}, CacheCase{"Upper", 60000, 60000}),
                         test::CaseName());

struct MaskCase {
    const char* name;
    const char* text;
    const char* masked;
};

class HostCredentialMask : public testing::TestWithParam<MaskCase> {};

TEST_P(HostCredentialMask, HidesSecrets)
{
    EXPECT_EQ(maskHostCredentials(QString::fromUtf8(GetParam().text)), QString::fromUtf8(GetParam().masked));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostCredentialMask,
    testing::Values(
        MaskCase{"StreamPath", "http://p.invalid:8080/live/alice/s3cret/42.ts",
                 "http://p.invalid:8080/live/****/****/42.ts"},
        MaskCase{"MoviePath", "http://p.invalid/movie/bob/pw/7.mp4", "http://p.invalid/movie/****/****/7.mp4"},
        MaskCase{"UserInfo", "rtsp://admin:hunter2@cam.invalid/s", "rtsp://****@cam.invalid/s"},
        MaskCase{"QueryValues", "http://p.invalid/get.php?username=al&password=pw&type=m3u",
                 "http://p.invalid/get.php?username=****&password=****&type=m3u"},
        MaskCase{"PlexToken", "http://plex.invalid/x?X-Plex-Token=abc", "http://plex.invalid/x?X-Plex-Token=****"},
        MaskCase{"InLogText", "open http://u:p@h.invalid/a failed", "open http://****@h.invalid/a failed"},
        MaskCase{"NothingSecret", "http://127.0.0.1:9000/media/1", "http://127.0.0.1:9000/media/1"}),
    test::CaseName());

TEST(SerialQueueTest, RunsJobsInArrivalOrderOneAtATime)
{
    std::vector<int> order;
    std::mutex mutex;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    {
        SerialQueue queue(QStringLiteral("org.korvid.vlc"));
        for (int i = 0; i < 50; ++i) {
            queue.async([&, i] {
                overlapped = overlapped || running.fetch_add(1) != 0;
                {
                    std::lock_guard lock(mutex);
                    order.push_back(i);
                }
                running.fetch_sub(1);
            });
        }
    }  // the destructor finishes what was queued
    ASSERT_EQ(order.size(), 50U);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_FALSE(overlapped);
}

TEST(SerialQueueTest, CloseReturnsWhileAJobRunsAndItsJobRunsLast)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<QString> order;
    std::mutex mutex;
    const auto record = [&](const QString& what) {
        std::lock_guard lock(mutex);
        order.push_back(what);
    };
    SerialQueue queue(QStringLiteral("org.korvid.vlc"));
    queue.async([&] {
        released.wait();
        record(QStringLiteral("busy"));
    });
    // A window closing: the caller (the GUI thread) must not wait for the job that is still running.
    auto closing = std::async(std::launch::async, [&] { return queue.close([&] { record(QStringLiteral("last")); }); });
    const bool returned = closing.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    release.set_value();
    ASSERT_TRUE(returned);
    EXPECT_TRUE(closing.get());
    EXPECT_FALSE(queue.async([&] { record(QStringLiteral("late")); }));
    EXPECT_FALSE(queue.close([] {}));
    queue.finish();
    EXPECT_EQ(order, std::vector<QString>({QStringLiteral("busy"), QStringLiteral("last")}));
}

TEST(SerialQueueTest, RefusesJobsOnceFinished)
{
    SerialQueue queue(QStringLiteral("org.korvid.vlc"));
    queue.finish();
    EXPECT_FALSE(queue.async([] {}));
}

}  // namespace
}  // namespace korvid::host
