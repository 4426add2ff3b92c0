// The browses of a large source: every shown channel, movie or series arrives, written in pieces while the window
// reads its catalogue a slice at a time, so the window runs between slices (and a list it changes meanwhile is read
// as it then stands).
#include "app/web_server/live_browse.h"
#include "tests/support/case_names.h"
#include "tests/web_server/web_server_fixture.h"

#include <thread>

namespace korvid::test {
namespace {

// 250 categories of 200 give 50,000 channels, and as many movies and series again. The expected
// totals and the last category's id are worked out from these two numbers. There must be more than
// 7 categories, because the live test counts on a hidden Category 7.
constexpr int kCategories = 250;
constexpr int kPerCategory = 200;

class LiveBrowseFixture : public WebServerFixture {
protected:
    void SetUp() override
    {
        ProviderDetails details;
        details.name = QStringLiteral("S");
        details.url = QStringLiteral("http://127.0.0.1:1");
        details.username = QStringLiteral("user");
        putProvider(globals.pds, details);
        for (int c = 0; c < kCategories; ++c) {
            const QString id = QString::number(c);
            // The map's key and the category's own id are the same text, and the channels below
            // carry it as their category too.
            globals.p.cats[QStringLiteral("S")].insertOrAssign(
                id, XCategory{id, QStringLiteral("Category %1").arg(c), {}, {}});
            std::vector<XChannel>& list = globals.p.chans[QStringLiteral("S")][id];
            for (int i = 0; i < kPerCategory; ++i) {
                // Ids run on from one category to the next: the first channel of category 0 is 1,
                // and the last of category 249 is 249 * 200 + 199 + 1 = 50,000.
                const qint64 streamId = c * kPerCategory + i + 1;
                // A long icon address makes the answer far larger than any socket buffer between the two ends.
                list.push_back(XChannel{QStringLiteral("Channel %1").arg(streamId),
                                        streamId,
                                        QStringLiteral("http://icons.example/%1/").arg(streamId) + QString(120, u'i'),
                                        {},
                                        id,
                                        0,
                                        0,
                                        {}});
            }
        }
        // Movies and series reuse the ids 0 to 249 but have names of their own, so a category
        // taken from the wrong list shows up by its name.
        for (int c = 0; c < kCategories; ++c) {
            const QString id = QString::number(c);
            globals.p.vodCats[QStringLiteral("S")].insertOrAssign(
                id, XCategory{id, QStringLiteral("Films %1").arg(c), {}, {}});
            globals.p.seriesCats[QStringLiteral("S")].insertOrAssign(
                id, XCategory{id, QStringLiteral("Shows %1").arg(c), {}, {}});
            for (int i = 0; i < kPerCategory; ++i) {
                const QString number = QString::number(c * kPerCategory + i + 1);
                globals.p.vodStreams[QStringLiteral("S")][id].push_back(
                    movie(QStringLiteral("Film ") + number, number, id));
                globals.p.seriesStreams[QStringLiteral("S")][id].push_back(
                    series(QStringLiteral("Show ") + number, number, id));
            }
        }
        // One category is hidden by its name and one channel by category id and stream id. Channel
        // 1 lies in category 0 and not in Category 7, so the two never overlap and take 200 + 1
        // channels from the live list. No movie or series category has the hidden name.
        globals.hiddenCategories = Json::parse(R"({"S":["Category 7"]})");
        globals.hiddenChannels = Json::parse(R"({"S":{"0":[1]}})");
        startServer();
    }

    // Also builds the late movie of a test, so that it has the same shape as the rest. With 120
    // extra characters per poster address, 50,000 movies hold six million characters in those
    // addresses alone.
    static XStream movie(const QString& name, const QString& id, const QString& category)
    {
        XStream made;
        made.name = name;
        made.streamId = id;
        made.categoryId = category;
        made.streamIcon = QStringLiteral("http://posters.example/%1/").arg(id) + QString(120, u'p');
        return made;
    }

    // The counterpart of the movie helper: a series keeps its id and its picture in other fields,
    // and the padding serves the same end.
    static XSeriesInfo series(const QString& name, const QString& id, const QString& category)
    {
        XSeriesInfo made;
        made.name = name;
        made.seriesId = id;
        made.categoryId = category;
        made.cover = QStringLiteral("http://covers.example/%1/").arg(id) + QString(120, u'c');
        return made;
    }

    // Fetches a browse through a client that reads the first bytes, then holds off until `changeWindow` ran on the
    // window's thread: the answer fills the socket buffers meanwhile, which holds the server's later slices back.
    RawAnswer browseWhileTheWindowChanges(const std::string& kind, const std::function<void()>& changeWindow)
    {
        // The two flags order the threads: the client sets the first after its first read, the
        // window is changed, then the second lets the client read on. They are atomic because each
        // is written on one thread and polled on the other.
        std::atomic<bool> firstBytes{false};
        std::atomic<bool> changed{false};
        // Asking for the connection to be closed lets the client take the end of the stream as the
        // end of the answer.
        const std::string text =
            "GET /api/browse/S/" + kind + " HTTP/1.1\r\n" + hostHeader() + bearer() + "Connection: close\r\n\r\n";
        // The launch policy forces a thread of its own; a deferred call would not run before the
        // future is waited on, and the first bytes would never come. The port is copied here, on
        // the test's thread, while the rest is captured by reference and outlives the client.
        auto client = std::async(std::launch::async, [&, port = server.port()] {
            const int fd = socket(AF_INET, SOCK_STREAM, 0);
            const int small = 4096;
            // Set before connecting, so the small buffer holds from the first byte. The less the
            // kernel takes in for a client that is not reading, the sooner the server's writes
            // stall.
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            sockaddr_in remote{};
            remote.sin_family = AF_INET;
            remote.sin_port = htons(static_cast<std::uint16_t>(port));
            inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
            std::string all;
            if (connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0) {
                // Without this flag, sending on a connection the server has closed would raise
                // SIGPIPE and end the whole test process.
                send(fd, text.data(), text.size(), MSG_NOSIGNAL);
                char buffer[4096];
                // Zero means the server closed the connection and a negative result an error; both
                // end the loop with what was read so far.
                for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
                    all.append(buffer, static_cast<std::size_t>(got));
                    firstBytes = true;
                    // Holds the client after its first read of at most 4096 bytes. The flag stays
                    // set afterwards, so later reads pass straight through.
                    while (!changed)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            close(fd);
            return readAnswer(all);
        });
        // An expectation and not an assertion: the test must go on to set the second flag even
        // when no byte came in time, or a client waiting on it would never finish.
        EXPECT_TRUE(waitUntil([&] { return firstBytes.load(); }, 60000));
        changeWindow();
        changed = true;
        // The future is polled without blocking, because the window's thread still has the later
        // slices to write while the client reads.
        EXPECT_TRUE(
            waitUntil([&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 120000));
        // If the wait above ran out, this still blocks until the client's thread ends.
        return client.get();
    }
};

TEST_F(LiveBrowseFixture, ALargeBrowseIsReadInSlicesWhileTheWindowRuns)
{
    const QString last = QString::number(kCategories - 1);
    const RawAnswer answer = browseWhileTheWindowChanges("live", [&] {
        // The change goes into the last category, which has to be still unread when the first
        // bytes arrive. Its id lies beyond 50,000, so it matches no other channel.
        globals.p.chans[QStringLiteral("S")][last].push_back(
            XChannel{QStringLiteral("Late"), 999'999, {}, {}, last, 0, 0, {}});
    });
    ASSERT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.hasHeader("Transfer-Encoding: chunked"));
    const Json body = answer.json();
    // A failure prints the first 200 characters, since the whole answer runs to megabytes.
    ASSERT_TRUE(body.is_object()) << answer.body.substr(0, 200);
    EXPECT_EQ(body["provider"], "S");
    std::size_t channels = 0;
    for (const Json& group : body["categories"]) {
        EXPECT_NE(group["name"], "Category 7");
        channels += group["channels"].size();
    }
    // 50,000 less 200 in the hidden category, less 1 hidden channel, plus the late one, makes
    // 49,800.
    EXPECT_EQ(channels, std::size_t{kCategories * kPerCategory} - kPerCategory - 1 + 1)
        << "every shown channel, less a hidden category and a hidden channel, with the late one";
    // Channel 1 stood first in category 0, so with it hidden channel 2 moves to the front.
    EXPECT_EQ(body["categories"][0]["channels"][0]["streamId"], 2) << "the hidden channel is left out";
    const Json& lastGroup = body["categories"].back();
    EXPECT_EQ(lastGroup["channels"].back()["name"], "Late")
        << "the last category was read after the window ran, in a later slice";
}

// The kind is the last part of the path and also decides which list gets the late item. The items
// key names the array inside each group of the answer.
struct VodCase {
    const char* name;
    const char* kind;
    const char* itemsKey;
    const char* firstCategory;
};

class VodBrowses : public LiveBrowseFixture, public testing::WithParamInterface<VodCase> {};

// Movies and series as the live list goes; their categories are never hidden.
TEST_P(VodBrowses, ALargeBrowseIsReadInSlicesWhileTheWindowRuns)
{
    const QString last = QString::number(kCategories - 1);
    const RawAnswer answer = browseWhileTheWindowChanges(GetParam().kind, [&] {
        // Compared as a string, since comparing the two character pointers would compare addresses
        // and not text.
        if (std::string(GetParam().kind) == "movies")
            globals.p.vodStreams[QStringLiteral("S")][last].push_back(
                movie(QStringLiteral("Late"), QStringLiteral("late"), last));
        else
            globals.p.seriesStreams[QStringLiteral("S")][last].push_back(
                series(QStringLiteral("Late"), QStringLiteral("late"), last));
    });
    ASSERT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.hasHeader("Transfer-Encoding: chunked"));
    const Json body = answer.json();
    ASSERT_TRUE(body.is_object()) << answer.body.substr(0, 200);
    EXPECT_EQ(body["provider"], "S");
    // All 250 groups are expected, where the live list has one hidden. It is an assertion because
    // the first and last groups are read below.
    ASSERT_EQ(body["categories"].size(), std::size_t{kCategories});
    std::size_t items = 0;
    for (const Json& group : body["categories"])
        items += group[GetParam().itemsKey].size();
    // 50,000 and the late one make 50,001.
    EXPECT_EQ(items, std::size_t{kCategories * kPerCategory} + 1) << "every item, with the late one";
    const Json& first = body["categories"][0];
    EXPECT_EQ(first["name"], GetParam().firstCategory);
    // Each item is expected to repeat its category's name, so the first item is checked as well as
    // its group.
    EXPECT_EQ(first[GetParam().itemsKey][0]["categoryName"], GetParam().firstCategory);
    EXPECT_EQ(body["categories"].back()[GetParam().itemsKey].back()["name"], "Late")
        << "the last category was read after the window ran, in a later slice";
}

INSTANTIATE_TEST_SUITE_P(Kinds, VodBrowses,
                         testing::Values(VodCase{"Movies", "movies", "movies", "Films 0"},
                                         VodCase{"Series", "series", "series", "Shows 0"}),
                         CaseName());

TEST_F(LiveBrowseFixture, ASourceWithoutChannelsIsAnEmptyList)
{
    // This source is registered but gets no entry in any catalogue map, so the browse has to cope
    // with a missing list and not just an empty one.
    ProviderDetails empty;
    empty.name = QStringLiteral("E");
    putProvider(globals.pds, empty);
    const RawAnswer answer = signedIn("GET", "/api/browse/E/live");
    ASSERT_EQ(answer.status, 200);
    // The whole object is compared, so an extra or missing key fails too. A known source without
    // channels is a success with an empty array, not an error.
    EXPECT_EQ(answer.json(), (Json{{"success", true}, {"provider", "E"}, {"categories", Json::array()}}));
}

}  // namespace
}  // namespace korvid::test
