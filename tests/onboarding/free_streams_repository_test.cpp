// The free-streams index against a contents stand-in on 127.0.0.1: retries by the window's clock, the validity
// test, freshness from the reply's headers, the listing's elements, and the registry questions.
#include "app/caches/file_cache_manager.h"
#include "app/onboarding/free_streams_repository.h"
#include "glaze/guarded_task.h"
#include "tests/caches/cache_test_fixture.h"
#include "tests/peers/http_origin.h"
#include "tests/support/case_names.h"

#include <QCoroTask>
#include <QNetworkAccessManager>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace korvid::onboarding::test {
namespace {

using peers::OriginResource;

// Must agree with the owner "community" and the repository "playlists" set in the fixture's
// constructor; otherwise the loads ask for a path that the server does not know.
const std::string kListingPath = "/repos/community/playlists/contents/streams";

// Builds one listing element as raw JSON. The arguments are inserted without escaping, so they
// must not contain quotes or backslashes.
std::string fileEntry(const std::string& name, const std::string& url)
{
    return R"({"type":"file","name":")" + name + R"(","download_url":")" + url + R"("})";
}

// A network manager that notes the virtual time at which each request is made.
class TimedNetwork : public QNetworkAccessManager {
public:
    explicit TimedNetwork(const glaze::Clock& clock) : _clock(clock) {}

    [[nodiscard]] const std::vector<std::int64_t>& requestTimesMs() const { return _requestTimesMs; }

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* outgoingData) override
    {
        // Noted before the request is handed on, so a request that later fails is counted as well.
        _requestTimesMs.push_back(_clock.nowMs());
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    }

private:
    // Only a reference: the clock must outlive this manager. In the fixture below it belongs to
    // the base class, which is destroyed after the members.
    const glaze::Clock& _clock;
    std::vector<std::int64_t> _requestTimesMs;
};

// Runs the real repository and cache against a local server, on a virtual clock. A test sets the
// reply with serve(), calls load(), and checks the result, the error text and the times at which
// requests were made.
class FreeStreamsIndex : public korvid::test::CacheTest {
protected:
    FreeStreamsIndex() : cache(logger, clock, timedNetwork)
    {
        const QString base = QString::fromStdString(origin.start());
        config = {base, QStringLiteral("community"), QStringLiteral("playlists")};
    }
    ~FreeStreamsIndex() override { origin.stop(); }

    // Each call makes a new repository over the same cache. A second load that sends no request
    // was therefore served by the cache and not by anything a repository object remembers. The
    // configuration is read at this point, so a test may change it until it calls load().
    FreeStreamsRepository repository() { return FreeStreamsRepository(cache, clock, logger, tables(), config); }

    static const FreeStreamsTables& tables()
    {
        // Built on first use and then shared by all tests in the process.
        static const FreeStreamsTables shared;
        return shared;
    }

    // After a load that ended, either result holds a catalogue or error holds the text of the
    // failure.
    struct Outcome {
        std::optional<FreeStreamsResult> result;
        QString error;
        std::vector<std::int64_t> requestTimesMs;  // virtual time at which each request of the listing was made
    };

    // Runs one load. Virtual time moves, in 10 ms steps, only while the load waits to try again: from its line that
    // an attempt failed until it makes its next request, tries again or ends. While the stand-in answers, however
    // slowly, time stands still, so a loaded machine cannot stretch the waits measured.
    Outcome load(LocaleCodes locale = {QStringLiteral("en"), QStringLiteral("US")})
    {
        Outcome outcome;
        bool done = false;
        int retries = 0;
        // These log lines are the only sign that the load has begun to wait. If their wording
        // changes here or in the repository, the clock stops moving and the load hangs until the
        // time limit in the loop below.
        logger.setLineSink([&](const QString& line) {
            if (line.contains(QStringLiteral("Free Streams: Invalid JSON detected")) ||
                line.contains(QStringLiteral("Free Streams: Retrying in")))
                ++retries;
        });
        const std::int64_t startMs = clock.nowMs();
        // Requests of earlier loads in the same test stay in the list, so this count marks where
        // the new ones begin.
        const std::size_t before = timedNetwork.requestTimesMs().size();
        // The lambda is a named variable because the suspended coroutine keeps using its captures.
        // It must live until the loop below has seen the load end.
        auto run = [&]() -> QCoro::Task<> {
            try {
                outcome.result = co_await repository().load(locale, {});
            } catch (const std::exception& error) {
                outcome.error = QString::fromStdString(error.what());
            }
            done = true;
        };
        // Catches what the inner handler does not, such as an exception not derived from
        // std::exception. It also sets done, since the loop would otherwise wait for its full
        // limit.
        glaze::startGuarded(run(), [&](const QString& text, std::exception_ptr) {
            outcome.error = text;
            done = true;
        });
        // Each round waits in real time until the load has ended or has logged a failed attempt
        // that is not yet handled. After the first failure retries is 1 and waited is 0, so the
        // body runs and sets waited to 1; the next round then needs a second failure or the end.
        // Reaching the limit also ends the loop.
        for (int waited = 0; korvid::test::waitUntil([&] { return done || retries > waited; }, 60000) && !done;) {
            waited = retries;
            const std::size_t made = timedNetwork.requestTimesMs().size();
            // Moves the clock until the request count grows, another retry is logged or the load
            // ends. A wait of 500 ms takes about 50 steps. The cap of 1000 steps, 10 seconds of
            // virtual time, keeps a load that never tries again from looping forever.
            for (int step = 0;
                 step < 1000 && !done && retries == waited && timedNetwork.requestTimesMs().size() == made; ++step)
                clock.advance(10);
        }
        EXPECT_TRUE(done) << "the load did not end";
        // The sink refers to local variables of this function, so it must be removed before they
        // go out of scope.
        logger.setLineSink({});
        for (std::size_t i = before; i < timedNetwork.requestTimesMs().size(); ++i)
            outcome.requestTimesMs.push_back(timedNetwork.requestTimesMs()[i] - startMs);
        return outcome;
    }

    void serve(OriginResource resource) { origin.set(kListingPath, std::move(resource)); }

    peers::HttpOrigin origin;
    // The cache is given this manager, so it has to be declared before the cache: members are
    // built in this order and destroyed in reverse.
    TimedNetwork timedNetwork{clock};
    CCacheManager cache;
    FreeStreamsIndexConfig config;
};

TEST_F(FreeStreamsIndex, AnHtmlPageIsFetchedAgainAfter500And1000MsThenFailsWithItsPreview)
{
    const std::string page = "<!DOCTYPE html><html><body>" + std::string(300, 'x') + "</body></html>";
    // The brackets make the page begin and end like a JSON array, so looking at the first
    // character is not enough to recognise it as invalid.
    serve(OriginResource::text("[" + page + "]"));
    const Outcome outcome = load();
    ASSERT_FALSE(outcome.result.has_value());
    ASSERT_EQ(outcome.requestTimesMs.size(), 3U);
    // The lower limits are the waits themselves. The upper ones leave 60 ms of slack, because the
    // clock moves in steps of 10 ms.
    EXPECT_GE(outcome.requestTimesMs[1] - outcome.requestTimesMs[0], 500);
    EXPECT_LT(outcome.requestTimesMs[1] - outcome.requestTimesMs[0], 560);
    EXPECT_GE(outcome.requestTimesMs[2] - outcome.requestTimesMs[1], 1000);
    EXPECT_LT(outcome.requestTimesMs[2] - outcome.requestTimesMs[1], 1060);
    const QString address = config.listingUrl();
    // Both places marked %1 take the address. The two texts are passed in one arg() call, so a
    // percent sign in the preview could not be mistaken for a place marker.
    EXPECT_EQ(outcome.error, QStringLiteral("Failed to load data from %1 after 3 attempts: Invalid JSON response from "
                                            "%1 after 3 attempts. Response preview: %2")
                                 .arg(address, QString::fromStdString(("[" + page).substr(0, 200))));
    const peers::OriginRequest first = origin.requests().front();
    EXPECT_EQ(first.header("user-agent"), "Korvid FreeStreams");
    EXPECT_EQ(first.header("accept"), "application/vnd.github+json,application/json");
    // The invalid page must not stay in the cache, or later loads would read it instead of asking
    // the server again.
    EXPECT_FALSE(cache.getFileFromCache(address).has_value());
}

TEST_F(FreeStreamsIndex, ARateLimitReplyIsLoggedAndTreatedAsInvalid)
{
    // This reply is well-formed JSON, yet it is retried like an HTML page, because a limit may be
    // lifted by the next attempt.
    serve(OriginResource::text(R"({"message": "API rate limit exceeded for 10.0.0.1.", "documentation_url": "x"})"));
    // The log line is read from standard output. The capture has to be ended before the checks, so
    // that their own messages are printed normally.
    testing::internal::CaptureStdout();
    const Outcome outcome = load();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Free Streams: GitHub API rate limit detected"), std::string::npos);
    EXPECT_EQ(outcome.requestTimesMs.size(), 3U);
    EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("Failed to load data from ")));
}

TEST_F(FreeStreamsIndex, ANotFoundObjectFailsAtOnceWithTheParseError)
{
    // The spaces around the object must come back in the preview, which shows the body untrimmed
    // and with "..." added even though nothing was cut off.
    const std::string body = R"(  {"message": "Not Found", "status": "404"}  )";
    serve(OriginResource::text(body));
    const Outcome outcome = load();
    // Unlike the rate limit, this object passes the validity test and fails only in parsing, so
    // there is one request and no waiting.
    EXPECT_EQ(outcome.requestTimesMs.size(), 1U);
    EXPECT_EQ(outcome.error, QStringLiteral("Failed to parse streams JSON from GitHub API. Response preview: %1...")
                                 .arg(QString::fromStdString(body)));
}

TEST_F(FreeStreamsIndex, AnIndexAddressThatIsNotAWebAddressIsNeverFetched)
{
    // Changed before load() creates its repository. The address is refused before any request
    // reaches the network manager, which is why the list of times stays empty.
    config.apiBase = QStringLiteral("file:///etc");
    const Outcome outcome = load();
    EXPECT_TRUE(outcome.requestTimesMs.empty());
    EXPECT_TRUE(outcome.error.endsWith(QStringLiteral("the index address is not an http or https address")))
        << outcome.error.toStdString();
}

// Describes one reply header and two waits that add up, the second counted from the cached load. A
// negative first wait skips the cached load, for replies that are never fresh.
struct FreshnessCase {
    const char* name;
    const char* cacheControl;
    std::int64_t stillFreshMs;  // a second load this long after the first is served from the cache
    std::int64_t staleMs;       // ... and this long after it downloads again
};

class FreeStreamsFreshness : public FreeStreamsIndex, public testing::WithParamInterface<FreshnessCase> {};

TEST_P(FreeStreamsFreshness, TheReplysHeaderDecidesWhenTheListingIsFetchedAgain)
{
    // An empty array is the shortest valid listing, so only the header decides what happens next.
    serve(OriginResource::text("[]").withCacheControl(GetParam().cacheControl));
    ASSERT_TRUE(load().result.has_value());
    if (GetParam().stillFreshMs >= 0) {
        clock.advance(GetParam().stillFreshMs);
        ASSERT_TRUE(load().result.has_value());
        EXPECT_EQ(origin.countRequests(kListingPath), 1U);
    }
    // For max-age=60 the second load comes at 59,000 ms and this one at 61,000 ms, just past the
    // 60,000 ms limit. Being served from the cache must not prolong the listing's life, or this
    // load would send no request.
    clock.advance(GetParam().staleMs);
    ASSERT_TRUE(load().result.has_value());
    EXPECT_EQ(origin.countRequests(kListingPath), 2U);
}

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// Without a header the limit is seven days: the cached load comes after six days, the new download
// after seven days and one second. The no-cache case downloads again with no time passing at all.
INSTANTIATE_TEST_SUITE_P(Table, FreeStreamsFreshness,
                         testing::Values(FreshnessCase{"MaxAge", "public, max-age=60", 59'000, 2'000},
                                         FreshnessCase{"NoCache", "no-cache", -1, 0},
                                         FreshnessCase{"NoHeaderSevenDays", "", 6 * kDayMs, kDayMs + 1000}),
                         korvid::test::CaseName());

TEST_F(FreeStreamsIndex, ListingElementsAreFilteredAndARepeatedNameTakesTheLaterValuesInItsFirstPlace)
{
    const std::string base = QString(config.apiBase).toStdString();
    // Only us.m3u and fr.m3u survive. The string, the directory, the file without an address, the
    // file that is not a playlist and 1x.m3u are dropped without failing the load. The second
    // us.m3u replaces the address of the first instead of adding another playlist.
    serve(OriginResource::text(
        "[" + fileEntry("us.m3u", base + "/old/us.m3u") + "," + fileEntry("fr.m3u", base + "/fr.m3u") + "," +
        R"("not an object",{"type":"dir","name":"ca.m3u","download_url":"x"},{"type":"file","name":"de.m3u"},)" +
        fileEntry("readme.md", base + "/readme.md") + "," + fileEntry("1x.m3u", base + "/1x.m3u") + "," +
        fileEntry("us.m3u", base + "/new/us.m3u") + "]"));
    const Outcome outcome = load({QStringLiteral("fr"), QStringLiteral("FR")});
    ASSERT_TRUE(outcome.result.has_value()) << outcome.error.toStdString();
    QStringList tiles;
    for (const LanguageSection& section : outcome.result->sections) {
        for (const PlaylistView& view : section.playlists)
            tiles.append(section.code + u':' + view.playlist->id + u'@' + view.playlist->downloadUrl.section(u'/', 3));
    }
    // French comes first because the load was made for a French locale. The one us.m3u appears
    // under both English and Spanish, each time with the later address.
    EXPECT_EQ(tiles, (QStringList{QStringLiteral("fra:fr.m3u@fr.m3u"), QStringLiteral("eng:us.m3u@new/us.m3u"),
                                  QStringLiteral("spa:us.m3u@new/us.m3u")}));
}

TEST_F(FreeStreamsIndex, AListingWithoutUsableFilesIsAnEmptyCatalogue)
{
    // The listing itself is valid, so having nothing usable in it is a success with empty
    // sections, not an error.
    serve(OriginResource::text(R"([{"type":"dir","name":"x"}])"));
    const Outcome outcome = load();
    ASSERT_TRUE(outcome.result.has_value());
    EXPECT_TRUE(outcome.result->sections.empty());
    EXPECT_TRUE(outcome.result->recommended.empty());
}

TEST(FreeStreamsRegistry, SavedMeansAPlaylistAddressMatchesAndTheFirstSourceNamesIt)
{
    ProviderRegistry registry;
    ProviderDetails xtream;
    // This source has a panel address and an empty playlist address. It is there for the empty
    // queries below: a plain comparison would find it equal to the empty string and report "Panel"
    // as saved.
    xtream.name = QStringLiteral("Panel");
    xtream.url = QStringLiteral("http://127.0.0.1:9/");
    registry.insertOrAssign(xtream.name, Provider{xtream});
    // Two sources share one address, and the lookup must name the one inserted first.
    for (const char* name : {"First", "Second"}) {
        ProviderDetails m3u;
        m3u.name = QString::fromLatin1(name);
        m3u.m3uUrl = QStringLiteral("http://127.0.0.1:9/us.m3u");
        registry.insertOrAssign(m3u.name, Provider{m3u});
    }
    EXPECT_FALSE(FreeStreamsRepository::isPlaylistSaved(registry, QString()));
    EXPECT_EQ(FreeStreamsRepository::getSavedProviderName(registry, QString()), std::nullopt);
    EXPECT_TRUE(FreeStreamsRepository::isPlaylistSaved(registry, QStringLiteral("http://127.0.0.1:9/us.m3u")));
    EXPECT_EQ(FreeStreamsRepository::getSavedProviderName(registry, QStringLiteral("http://127.0.0.1:9/us.m3u")),
              QStringLiteral("First"));
    EXPECT_FALSE(FreeStreamsRepository::isPlaylistSaved(registry, QStringLiteral("http://127.0.0.1:9/fr.m3u")));
}

// An address and whether the download rule accepts it.
struct AddressCase {
    const char* name;
    const char* address;
    bool downloadable;
};

class FreeStreamsAddresses : public testing::TestWithParam<AddressCase> {};

TEST_P(FreeStreamsAddresses, OnlyWebAddressesAreDownloaded)
{
    EXPECT_EQ(isDownloadableAddress(QString::fromLatin1(GetParam().address)), GetParam().downloadable);
}

INSTANTIATE_TEST_SUITE_P(Table, FreeStreamsAddresses,
                         testing::Values(AddressCase{"Http", "http://127.0.0.1:8080/us.m3u", true},
                                         AddressCase{"Https", "HTTPS://raw.example.org/us.m3u", true},
                                         AddressCase{"File", "file:///etc/passwd", false},
                                         AddressCase{"NoHost", "http:///us.m3u", false},
                                         AddressCase{"Ftp", "ftp://127.0.0.1/us.m3u", false},
                                         AddressCase{"Relative", "us.m3u", false}, AddressCase{"Empty", "", false}),
                         korvid::test::CaseName());

}  // namespace
}  // namespace korvid::onboarding::test
