// The catalogue worker on its own thread: request handling, the chunked reply and its framing.
#include "app/caches/cache_directories.h"
#include "app/caches/http_cache.h"
#include "app/catalogue/category_processing_worker.h"
#include "app/catalogue/reply_decoding.h"
#include "app/catalogue/transfer_conversion.h"
#include "app/catalogue/worker_protocol.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/provider_details.h"

#include "glaze/clock.h"
#include "glaze/value_json.h"
#include "glaze/worker.h"

#include "tests/catalogue/recording_port.h"
#include "tests/peers/playlist_host.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/test_environment.h"

#include <QDir>

#include <gtest/gtest.h>

namespace korvid {
namespace {

namespace cp = catalogue_protocol;
using glaze::Value;
using glaze::ValueMap;

// These tests send requests to the catalogue worker and check the messages that come back: a start
// message, one message for each source that is not internal, then a completion. The fixture's
// start() brings up the playlist host and the worker thread, whose receiver gathers replies in
// arrival order; waitForCompletions() then waits on that list and of() picks out one request's
// share. Tests take host addresses after start(), once the host runs. The later tests leave the
// thread out and call the conversion, the chunked sending and the worker's body directly, with a
// recording port and, where time matters, a virtual clock that moves only when advanced.
Value sourceValue(const ProviderDetails& details)
{
    return glaze::valueFromJson(details.toJson());
}

// Only the playlist address is set, so a source made here goes down the playlist path, unlike the
// panel source, which needs a url, a username and a password.
ProviderDetails m3u(const std::string& url)
{
    ProviderDetails d;
    d.m3uUrl = QString::fromStdString(url);
    return d;
}

class WorkerTest : public ::testing::Test {
protected:
    // Declared before the worker because members are destroyed in reverse order: the worker and
    // its receiver, which appends here through the captured this, go while the list still exists.
    std::vector<ValueMap> replies;
    std::unique_ptr<glaze::Worker> worker;
    peers::PlaylistHost host;

    void start(CategoryWorkerOptions options = {})
    {
        host.start();
        worker = std::make_unique<glaze::Worker>(cp::kWorkerName, categoryProcessingEntrypoint(std::move(options)));
        worker->setReceiver([this](Value m) {
            // A reply that is no map is kept under the key "?" instead of being dropped, so it
            // still counts in the size checks and cannot pass for a framed message.
            replies.push_back(m.isMap() ? m.map() : ValueMap{{QStringLiteral("?"), m}});
        });
    }
    // Counts completions over all requests since the start, not for one request. A test that sends
    // a second request later must therefore wait for 2, as the stream test does.
    bool waitForCompletions(int count)
    {
        return test::waitUntil(
            [&] {
                int n = 0;
                for (const auto& r : replies)
                    n += r.contains(cp::kChunkComplete) ? 1 : 0;
                return n >= count;
            },
            20000);
    }
    // Keeps arrival order, so for a finished request front() is the start message, back() the
    // completion, and the sources lie between. A reply sent without an id is not found here; tests
    // of such replies read the whole list.
    std::vector<ValueMap> of(const QString& requestId)
    {
        std::vector<ValueMap> out;
        for (const auto& r : replies)
            if (r.value(cp::kRequestId) == Value(requestId))
                out.push_back(r);
        return out;
    }
};

TEST_F(WorkerTest, ThreeSourcesOneFailingGiveStartThreeSourceMessagesAndCompletion)
{
    peers::XtreamPanelOptions options;
    options.sizes.channels = 4;
    peers::XtreamPanel panel(options);
    panel.start();
    // The lambda is called on the spot to build the fault: this one path answers 404 while the
    // host's ordinary playlist keeps working, so one source can fail beside two that succeed.
    host.setFaults("/missing.m3u", [] {
        peers::PeerFaults f;
        f.status = 404;
        return f;
    }());
    start();
    ProviderDetails xtream;
    xtream.url = QString::fromStdString(panel.baseUrl());
    xtream.username = QStringLiteral("user");
    xtream.password = QStringLiteral("pass");
    ValueMap request{{cp::kAppElapsedMicros, 1000},
                     {cp::kRequestId, QStringLiteral("request_1_0")},
                     {cp::kCategoriesOnly, false},
                     {cp::kCurrentTimestamp, 1}};
    // Sources lie in the same map as the request's own keys, each under its name; this is why some
    // names have to be reserved.
    request.insert(QStringLiteral("Panel"), sourceValue(xtream));
    request.insert(QStringLiteral("Good list"), sourceValue(m3u(host.playlistUrl())));
    request.insert(QStringLiteral("Broken list"), sourceValue(m3u(host.baseUrl() + "/missing.m3u")));
    worker->send(request);
    ASSERT_TRUE(waitForCompletions(1));

    const std::vector<ValueMap> reply = of(QStringLiteral("request_1_0"));
    // Five messages: the start, three sources and the completion. The failed source has a message
    // of its own and counts in both totals.
    ASSERT_EQ(reply.size(), 5u);
    EXPECT_EQ(reply.front().value(cp::kTotalProviders), Value(3));
    EXPECT_TRUE(reply.front().contains(cp::kProcessingTimeMillis));
    EXPECT_EQ(reply.back().value(cp::kTotalProvidersSent), Value(3));
    EXPECT_EQ(reply.back().value(cp::kBackgroundProcessing), Value(false));
    int errors = 0;
    QStringList names;
    // Slot 0 holds the start message, so the source message in slot i carries index i - 1: slots
    // 1, 2, 3 give 0, 1, 2.
    for (std::size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(reply[i].value(cp::kProviderIndex), Value(static_cast<int>(i - 1)));
        names << reply[i].value(cp::kProviderName).toString();
        const Value& data = reply[i].value(cp::kData);
        if (data.map().contains(QStringLiteral("error"))) {
            ++errors;
            EXPECT_TRUE(data[QStringLiteral("error")].toString().startsWith(QStringLiteral("M3U Processing error: ")));
        }
    }
    // Sorted before comparing, because the test fixes the indexes but not which source comes
    // first.
    names.sort();
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Broken list"), QStringLiteral("Good list"), QStringLiteral("Panel")}));
    EXPECT_EQ(errors, 1);
}

// Neither entry is a source: one is a reserved key and the other holds the number 5. The totals
// are 0 and the frame shrinks to start and completion. With no id in the request, the start
// message leaves the key out instead of sending an empty one.
TEST_F(WorkerTest, ARequestWithoutSourcesOrIdStillGetsAFramedReply)
{
    start();
    worker->send(ValueMap{{cp::kCategoriesOnly, false}, {QStringLiteral("bogus"), 5}});
    ASSERT_TRUE(waitForCompletions(1));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].value(cp::kTotalProviders), Value(0));
    EXPECT_FALSE(replies[0].contains(cp::kRequestId));
    EXPECT_EQ(replies[1].value(cp::kTotalProvidersSent), Value(0));
    EXPECT_EQ(replies[1].value(cp::kBackgroundProcessing), Value(false));
}

// The error stands alone with no start or completion around it, so waiting for a completion would
// run to its limit; the test waits for the first reply instead.
TEST_F(WorkerTest, AMessageThatIsNotAMapGetsOnlyTheErrorReply)
{
    start();
    worker->send(glaze::ValueList{1, 2});
    ASSERT_TRUE(test::waitUntil([&] { return !replies.empty(); }));
    // The condition is never true, so this waits its full time on purpose: a second message sent
    // after the error would arrive before the size check below.
    test::waitUntil([] { return false; }, 100);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(
        replies[0].value(QStringLiteral("error")),
        Value(QStringLiteral("Invalid message type received. Expected Map<String, dynamic> but got List<dynamic>")));
}

// The leading underscore marks the source as internal. The host sees its one request, yet the
// start message counts 0 sources and the completion follows directly, so the reply has two
// messages.
TEST_F(WorkerTest, AnInternalSourceIsFetchedButNeverSent)
{
    start();
    ValueMap request{{cp::kRequestId, QStringLiteral("r")}};
    request.insert(QStringLiteral("_hidden"), sourceValue(m3u(host.playlistUrl())));
    worker->send(request);
    ASSERT_TRUE(waitForCompletions(1));
    EXPECT_EQ(host.countRequests("playlist"), 1u);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].value(cp::kTotalProviders), Value(0));
}

TEST_F(WorkerTest, ASourceThatNeverAnswersGetsAnErrorRecordAtItsDeadline)
{
    peers::PeerFaults hang;
    // The host takes the request and never answers, so only the deadline can end this source.
    hang.hang = true;
    host.setFaults("playlist", hang);
    CategoryWorkerOptions options;
    // Set far below the limit of waitForCompletions(), so the error arrives while the test still
    // waits. The same 1000 has to go into the expected text below.
    options.sourceDeadlineMs = 1000;
    start(options);
    ValueMap request{{cp::kRequestId, QStringLiteral("r")}};
    request.insert(QStringLiteral("Silent"), sourceValue(m3u(host.playlistUrl())));
    worker->send(request);
    ASSERT_TRUE(waitForCompletions(1));
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[1].value(cp::kData)[QStringLiteral("error")], Value(sourceDeadlineError(1000)));
    host.stop();
}

// A body without end, paced by pauseMs between its pieces.
peers::PeerFaults endlessBody(int pauseMs)
{
    // The ceiling test passes 0 to reach its limit quickly; the deadline test passes 20, so the
    // body stays open while the test watches it.
    peers::PeerFaults faults;
    faults.endless = true;
    faults.endlessPauseMs = pauseMs;
    return faults;
}

// The files the HTTP cache holds for an address (its body, sidecar and parts).
QStringList cachedFilesOf(const std::string& url)
{
    // The key followed by * matches the body and whatever is stored beside it under a longer name.
    // Without a cache folder the list is empty. QDir lists by name, so two listings are equal when
    // the same file names are there; contents are not compared.
    const std::optional<QString> folder = ccacheSubdirectory(QStringLiteral("http_cache"));
    const QString key = simple_http_cache::HttpCache::cacheKey(QString::fromStdString(url));
    return folder ? QDir(*folder).entryList({key + u'*'}, QDir::Files) : QStringList();
}

// A playlist's address that now streams: the source's error is the ceiling's line, its reply carries no lists (so
// the window keeps what it stored) and the cached playlist is the one from before.
TEST_F(WorkerTest, ASourceWhosePlaylistTurnedIntoAStreamEndsWithTheCeilingsLine)
{
    CategoryWorkerOptions options;
    // 256 << 10 is 262144 bytes, or 256 KiB, which is the figure the expected error line names.
    // Change both together.
    options.ceilings.list = qint64{256} << 10;
    start(options);
    host.setDocument("/list.m3u", "#EXTM3U\n#EXTINF:-1 group-title=\"News\",One\nhttp://a/1\n");
    const std::string address = host.baseUrl() + "/list.m3u";
    // Both loads ask for the same address, so they share a cache entry, but each has its own id so
    // that of() can tell their replies apart.
    auto load = [&](const char* id) {
        ValueMap request{{cp::kRequestId, QString::fromLatin1(id)}};
        request.insert(QStringLiteral("List"), sourceValue(m3u(address)));
        worker->send(request);
    };
    load("before");
    ASSERT_TRUE(waitForCompletions(1));
    // Slot 1 is the only source's message, after the start. Real channels here make sure that the
    // first load succeeded and left something in the cache to protect.
    ASSERT_TRUE(of(QStringLiteral("before"))[1].value(cp::kData).map().contains(QStringLiteral("chans")));
    const QStringList stored = cachedFilesOf(address);
    // The count is fixed before the stream starts, so a part file left behind by the stopped
    // download would show as a difference later.
    ASSERT_EQ(stored.size(), 2);

    // From here the same path streams without end, as fast as the host can send, in place of the
    // document set above.
    host.setFaults("/list.m3u", endlessBody(0));
    load("stream");
    ASSERT_TRUE(waitForCompletions(2));
    const std::vector<ValueMap> reply = of(QStringLiteral("stream"));
    ASSERT_EQ(reply.size(), 3u);
    const ValueMap data = reply[1].value(cp::kData).map();
    // Only the end of the text is compared, since the worker may put its own prefix before the
    // line.
    EXPECT_TRUE(data.value(QStringLiteral("error"))
                    .toString()
                    .endsWith(QStringLiteral("The address sent more than 256 KiB: is it a stream rather than a "
                                             "playlist?")))
        << data.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_FALSE(data.contains(QStringLiteral("cats")));
    EXPECT_FALSE(data.contains(QStringLiteral("chans")));
    EXPECT_EQ(cachedFilesOf(address), stored);
    // Not retried: one request for the stream.
    EXPECT_EQ(host.countRequests("/list.m3u"), 3u);
}

// The second request goes out without waiting for the first. The replies are sorted by id before
// checking, so the test holds whether the two transfers follow each other or interleave; each must
// have its own start, source message and completion.
TEST_F(WorkerTest, TwoRequestsBackToBackGetTwoCompleteTransfers)
{
    start();
    for (const char* id : {"first", "second"}) {
        ValueMap request{{cp::kRequestId, QString::fromLatin1(id)}};
        request.insert(QStringLiteral("List"), sourceValue(m3u(host.playlistUrl())));
        worker->send(request);
    }
    ASSERT_TRUE(waitForCompletions(2));
    for (const char* id : {"first", "second"}) {
        const auto reply = of(QString::fromLatin1(id));
        ASSERT_EQ(reply.size(), 3u) << id;
        EXPECT_TRUE(reply.front().contains(cp::kChunkStart));
        EXPECT_TRUE(reply.back().contains(cp::kChunkComplete));
    }
}

// A source bearing one of these names would take the place of a request field, as both are keys of
// one map. The check goes by the exact key: "requestId" is allowed because the protocol's own key
// is spelled differently.
TEST(ReservedNamesTest, TheSevenRequestKeysAreRefused)
{
    for (const QString& name : {cp::kRequestId, cp::kBackgroundProcessing, cp::kCategoriesOnly, cp::kCurrentTimestamp,
                                cp::kPerformanceData, cp::kHdhomerunMap, cp::kAppElapsedMicros})
        EXPECT_TRUE(cp::isReservedSourceName(name)) << name.toStdString();
    EXPECT_FALSE(cp::isReservedSourceName(QStringLiteral("My TV")));
    EXPECT_FALSE(cp::isReservedSourceName(QStringLiteral("requestId")));
}

// --- transfer conversion and pacing, on the test's thread in virtual time ---

using test::RecordingPort;

TEST(TransferTest, RecordsBecomeJsonMapsAndAbsentPartsStayOut)
{
    // A part that was never set is left out of the map, which differs from a part that is set but
    // empty. Here cats and the movie streams are set and chans is not.
    CatalogueRecord record;
    record.cats.emplace();
    record.cats->insertOrAssign(QStringLiteral("1"), XCategory{QStringLiteral("1"), QStringLiteral("News"), 0, {}});
    record.vod.emplace();
    record.vod->streams.emplace();
    XStream film;
    film.name = QStringLiteral("Film");
    film.streamId = QStringLiteral("9");
    (*record.vod->streams)[QStringLiteral("5")].push_back(film);
    const Value value = convertDataToTransferable(std::move(record));
    EXPECT_EQ(value[QStringLiteral("cats")][QStringLiteral("1")][QStringLiteral("category_name")],
              Value(QStringLiteral("News")));
    EXPECT_FALSE(value.map().contains(QStringLiteral("chans")));
    // One key only: the streams were set, and the other parts of vod were not.
    EXPECT_EQ(glaze::valueToJson(value[QStringLiteral("vod")]).size(), 1u);
    // With no kind known, the map holds the error text alone, without a kind or a status.
    EXPECT_EQ(convertDataToTransferable(CatalogueRecord::failure({QStringLiteral("boom"), std::nullopt})),
              Value(ValueMap{{QStringLiteral("error"), QStringLiteral("boom")}}));
}

TEST(TransferTest, AnErrorRecordKeepsItsKindUpToTheUsersText)
{
    const AppError refused{QStringLiteral("HTTP 401: http://panel/player_api.php"), ErrorKind::httpStatus, 401};
    const Value sent = convertDataToTransferable(CatalogueRecord::failure(refused));
    // A classified error adds its kind by name and, for an HTTP failure, the status as a number,
    // so the receiving side need not read either out of the text.
    EXPECT_EQ(sent, Value(ValueMap{{QStringLiteral("error"), refused.text},
                                   {QStringLiteral("errorKind"), QStringLiteral("httpStatus")},
                                   {QStringLiteral("httpStatus"), 401}}));
    const AppError offline{QStringLiteral("Connection refused"), ErrorKind::network, 0};
    glaze::VirtualClock clock;
    // Takes both errors through the decoding the window uses: each must come back equal to what
    // was sent, including the network error with its status of 0.
    const DecodedCatalogue decoded = processResponseData(
        ValueMap{{QStringLiteral("A"), sent},
                 {QStringLiteral("B"), convertDataToTransferable(CatalogueRecord::failure(offline))}},
        clock);
    ASSERT_EQ(decoded.errors.size(), 2);
    EXPECT_EQ(*decoded.errors.find(QStringLiteral("A")), refused);
    EXPECT_EQ(*decoded.errors.find(QStringLiteral("B")), offline);
    // The user's text follows from kind and status: 401 becomes the login message, while the raw
    // text with its address is not shown.
    EXPECT_EQ(userErrorText(refused), QStringLiteral("Invalid username or password, authentication failed."));
    EXPECT_EQ(userErrorText(offline),
              QStringLiteral("The server could not be reached: check the connection and try again."));
    // A record from before kinds were sent stays readable, as an unclassified error.
    EXPECT_EQ(errorFromValue(ValueMap{{QStringLiteral("error"), QStringLiteral("x")}}),
              (AppError{QStringLiteral("x"), std::nullopt}));
}

// Internal sources are left out before counting and numbering: of A, _internal and B, the total is
// 2 and B gets index 1 although it is third in the results.
TEST(TransferTest, SourceMessagesAreIndexedSkipInternalNamesAndPauseFiveMilliseconds)
{
    glaze::VirtualClock clock;
    Logger logger(clock);
    RecordingPort port;
    CatalogueResults results;
    results.emplace_back(QStringLiteral("A"), CatalogueRecord{});
    results.emplace_back(QStringLiteral("_internal"), CatalogueRecord{});
    results.emplace_back(QStringLiteral("B"),
                         CatalogueRecord::failure({QStringLiteral("Get/Parse Live Cats error: x"), std::nullopt}));
    cp::RequestEcho echo{QStringLiteral("req"), false};
    // The task is kept in a variable because the transfer is still under way after the call
    // returns; each clock.advance() below carries it on.
    auto task = sendResultInChunks(port, logger, clock, std::move(results), echo, 42);
    ASSERT_EQ(port.sent.size(), 2u);  // start and A, then the pause
    EXPECT_EQ(port.sent[0].value(cp::kTotalProviders), Value(2));
    // At 4 ms nothing new may be sent; the one more below completes the 5 ms pause and releases B.
    clock.advance(4);
    EXPECT_EQ(port.sent.size(), 2u);
    clock.advance(1);
    ASSERT_EQ(port.sent.size(), 3u);
    EXPECT_EQ(port.sent[2].value(cp::kProviderIndex), Value(1));
    EXPECT_EQ(port.sent[2].value(cp::kData)[QStringLiteral("error")],
              Value(QStringLiteral("Get/Parse Live Cats error: x")));
    // B is followed by a pause as well, so the completion comes 5 ms after it, at 10 ms in all.
    clock.advance(5);
    ASSERT_EQ(port.sent.size(), 4u);
    EXPECT_EQ(port.sent[3].value(cp::kTotalProvidersSent), Value(2));
    EXPECT_EQ(port.sent[3].value(cp::kRequestId), Value(QStringLiteral("req")));
}

// The worker's body on the test's thread with a virtual clock: the source deadline passes when the test says, and
// stops the download of the source it fails (an endless one here), the retries after it included.
TEST(SourceDeadlineTest, ADeadlineThatFailsASourceStopsItsDownload)
{
    peers::PlaylistHost host;
    host.start();
    host.setFaults("playlist", endlessBody(20));
    glaze::VirtualClock clock;
    CategoryWorkerOptions options;
    // The worker only gets a pointer, so the clock is declared outside the inner block and
    // outlives the body that uses it, as does the port.
    options.clock = &clock;
    RecordingPort port;
    {
        CategoryProcessingWorker body(options);
        ValueMap request{{cp::kRequestId, QStringLiteral("r")}};
        request.insert(QStringLiteral("Stream"), sourceValue(m3u(host.playlistUrl())));
        body.onMessage(request, port);
        // Time is advanced only once the host has the body open; otherwise the deadline could pass
        // before there was a download to stop.
        ASSERT_TRUE(test::waitUntil([&] { return host.endlessBodiesOpen() == 1; }));
        clock.advance(options.sourceDeadlineMs);
        EXPECT_TRUE(test::waitUntil([&] { return host.endlessBodiesOpen() == 0; }));
        clock.advance(10'000);  // the retries' pauses and the reply's pacing
        // The failed source still gets a full frame: start, its error, completion.
        ASSERT_EQ(port.sent.size(), 3u);
        EXPECT_EQ(port.sent[1].value(cp::kData)[QStringLiteral("error")],
                  Value(sourceDeadlineError(options.sourceDeadlineMs)));
        // A retry's request can reach the host before its stop does; the host sees the close at its next write.
        EXPECT_TRUE(test::waitUntil([&] { return host.endlessBodiesOpen() == 0; }));
    }
    // Checked after the body is gone: what the stopped download had received must not remain in
    // the cache.
    EXPECT_EQ(cachedFilesOf(host.playlistUrl()), QStringList());
}

// The worker goes (its window closed) while a source waits to retry a refused download: its clock's end throws in
// that wait, yet the source still reports to its request, which then unwinds, so the body's end returns.
TEST(WorkerEndTest, AWorkerEndingWhileASourceWaitsToRetryEndsAtOnce)
{
    peers::PlaylistHost host;
    host.start();
    // The address is taken while the host runs; once it has stopped, nothing listens there and the
    // connection is refused, which starts the retry's wait.
    const std::string refused = host.playlistUrl();
    host.stop();
    glaze::VirtualClock clock;
    CategoryWorkerOptions options;
    options.clock = &clock;
    RecordingPort port;
    {
        CategoryProcessingWorker body(options);
        ValueMap request{{cp::kRequestId, QStringLiteral("r")}};
        request.insert(QStringLiteral("Refused"), sourceValue(m3u(refused)));
        body.onMessage(request, port);
        // The source's deadline and its retry's pause.
        ASSERT_TRUE(test::waitUntil([&] { return clock.activeTimerCount() >= 2; }));
    }
    // Reached only when the body's end did not wait for the request for good.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

}  // namespace
}  // namespace korvid
