// Streaming ingestion of one source's parts against local stand-ins, on the window's virtual clock.
#include "app/caches/gzip.h"
#include "app/caches/unified_chunk_cache.h"
#include "app/catalogue/streaming_chunks.h"
#include "app/catalogue/streaming_data_processor.h"
#include "app/foundation/log/logger.h"
#include "tests/catalogue/streaming_drive.h"
#include "tests/catalogue/window_fixture.h"

#include "tests/peers/catalogue_generator.h"
#include "tests/peers/playlist_host.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/case_names.h"
#include "tests/support/run_task.inl"

#include <gtest/gtest.h>
#include <httplib.h>

namespace korvid {
namespace {

using Window = test::CatalogueWindow<glaze::VirtualClock>;

// Generous bounds of a hang: a sanitizer build loads and stores 45,000 movies in about 16 s and reads them back in
// about 7 s when idle (two loads of 30,000 take about as long), five to ten times that on a loaded machine.
constexpr int kLoadDeadlineMs = 240'000;
// Limit in real milliseconds for reading stored chunks back, used by metadata() and
// storedChunks(). It is half the load limit, as reading back takes about half as long.
constexpr int kStoredReadDeadlineMs = 120'000;

// Sets the two sizes these tests depend on and leaves the rest of the panel at its defaults.
peers::XtreamPanelOptions movies(int count, int categories)
{
    peers::XtreamPanelOptions options;
    options.sizes.movies = count;
    options.sizes.categories = categories;
    return options;
}

// The base address gets a slash at its end, so the loads also show that such an address still
// leads to the right requests. User and password are read from the panel's own options, so a test
// that changes the account needs no change here.
ProviderDetails xtreamDetails(const peers::XtreamPanel& panel)
{
    ProviderDetails details;
    details.name = QStringLiteral("Home");
    details.url = QString::fromStdString(panel.baseUrl()) + u'/';
    details.username = QString::fromStdString(panel.options().account.username);
    details.password = QString::fromStdString(panel.options().account.password);
    details.adultFilter = false;
    return details;
}

// A window with its streaming processor and a record of what it announced. The listeners capture
// `this`, so the object must stay where it was built.
struct Ingestion {
    explicit Ingestion(CategoryDataProcessorOptions options = {}) : window(std::move(options)) { listen(); }
    Window window;
    // A reference into the pipeline: it is initialized after `window`, which has to be declared
    // first, and must not be used once a test has reset the pipeline.
    StreamingDataProcessor& streaming = window.pipeline->streaming;
    // The item chunks in the order they were handed over. The categories chunk is stored but not
    // announced here, so a load of movies shows one chunk fewer here than in the cache.
    std::vector<ProcessedDataChunk> chunks;
    std::vector<StreamingProgress> progress;

    void listen()
    {
        streaming.chunks().listen(window.pipeline.get(), [this](const ProcessedDataChunk& c) { chunks.push_back(c); });
        streaming.progress().listen(window.pipeline.get(),
                                    [this](const StreamingProgress& p) { progress.push_back(p); });
    }
    // Passes the longer load limit in place of driveUntil's default of 120 seconds.
    bool drive(const std::function<bool()>& done) { return test::driveUntil(window.clock, done, kLoadDeadlineMs); }
    // Runs one refresh to its end. The end says nothing of success: a refresh whose reply is
    // unusable also finishes normally, so the tests look at the stored lists and the progress
    // afterwards.
    void load(const ProviderDetails& details, QList<DataType> types)
    {
        // Makes the source known under its name before the refresh begins. A second load of the
        // same source replaces the entry.
        window.globals->pds.insertOrAssign(details.name, Provider{details});
        bool done = false;
        // Details and types are parameters by value and so live in the coroutine's frame, where
        // they outlast the wait. The closure captures nothing, as it is gone after this statement.
        auto task = [](StreamingDataProcessor& s, ProviderDetails d, QList<DataType> t, bool& flag) -> QCoro::Task<> {
            co_await s.processProviderDataStreaming(d.name, d, t);
            flag = true;
        }(streaming, details, std::move(types), done);
        ASSERT_TRUE(drive([&] { return done; }));
    }
    // Opens a cache object of its own and not the pipeline's, so what it returns is what the run
    // left in the shared store. It is empty when nothing was stored under the key.
    std::optional<ChunkMetadata> metadata(const QString& key)
    {
        UnifiedChunkCache cache(window.globals->logger(), window.clock);
        return test::runTask(cache.getMetadata(key), kStoredReadDeadlineMs);
    }
    // Collects the parsed chunks in the order the cache gives them; the index handed to the
    // callback is not needed. The callback is itself a coroutine, hence the co_return.
    std::vector<nlohmann::ordered_json> storedChunks(const QString& key)
    {
        UnifiedChunkCache cache(window.globals->logger(), window.clock);
        std::vector<nlohmann::ordered_json> out;
        test::runTask(cache.forEachChunk(key,
                                         [&out](nlohmann::ordered_json chunk, int) -> QCoro::Task<void> {
                                             out.push_back(std::move(chunk));
                                             co_return;
                                         }),
                      kStoredReadDeadlineMs);
        return out;
    }
};

// The chunk cache's text is the JSON library's own writing of the records' stored forms, byte for byte, whatever
// their texts hold.
TEST(StreamingIngestion, AChunksTextIsTheStoredFormsOfItsRecordsAsTheJsonLibraryWritesThem)
{
    // Mixes what a JSON writer has to treat differently: quote and backslash, control characters
    // with and without a short escape, DEL, characters of two, three and four UTF-8 bytes, and two
    // surrogates without a partner. The last are not valid UTF-16, so both ways of writing have to
    // turn them into the same bytes.
    const QString tricky = QStringLiteral("Quote \" back\\slash \b\f\n\r\t ") + QChar(0x01) + QChar(0x1f) +
                           QChar(0x7f) + QStringLiteral(" é ✓ ") + QString::fromUtf8("\xF0\x9F\x93\xBA") +
                           QChar(0xd83d) + QStringLiteral(" lone ") + QChar(0xdcfa);
    XChannel channel;
    channel.name = tricky;
    // This is -(2^53 + 1), a whole number that a double cannot hold. It would come out changed if
    // ids passed through floating point.
    channel.streamId = -9'007'199'254'740'993;
    channel.categoryId = tricky;
    channel.tvArchive = 1;
    XStream movie;
    movie.name = tricky;
    movie.streamId = QStringLiteral("7");
    // 7.3 here and 0.1 below have no exact binary form, so the two writers agree only if they
    // choose the same digits.
    movie.rating = 7.3;
    XSeriesInfo series;
    series.name = tricky;
    series.backdropPath = {tricky, QString()};
    series.rating = 0.1;
    XCategory category;
    category.categoryId = QStringLiteral("1");
    category.storedName = tricky;

    // The parts of a record are optional. emplace() makes a part present even if it stays empty,
    // and a part left alone must not appear in the text.
    CatalogueRecord record;
    record.cats.emplace().insertOrAssign(QStringLiteral("1"), category);
    record.chans.emplace()[tricky] = {channel, channel};
    VodRecord& vod = record.vod.emplace();
    vod.streams.emplace()[QStringLiteral("2")] = {movie};
    vod.seriesStreams.emplace()[QStringLiteral("3")] = {series};
    // Present but empty, so it is written as an empty object. The movie categories are not set and
    // have no key in the expected text.
    vod.seriesCats.emplace();
    record.chans->insertOrAssign(QStringLiteral("empty"), {});

    // The ordered kind of JSON keeps keys in the order they are added, so the assignments below
    // also fix the order of the text: seriesCats comes before seriesStreams, although the record
    // above was filled the other way round.
    nlohmann::ordered_json expected = nlohmann::ordered_json::object();
    expected["cats"]["1"] = category.toJson();
    // The braces make a JSON array of the two records. The same channel twice shows that records
    // are separated correctly within one list.
    expected["chans"][tricky.toStdString()] = {channel.toJson(), channel.toJson()};
    expected["chans"]["empty"] = nlohmann::ordered_json::array();
    expected["vodStreams"]["2"] = {movie.toJson()};
    expected["seriesCats"] = nlohmann::ordered_json::object();
    expected["seriesStreams"]["3"] = {series.toJson()};
    EXPECT_EQ(streaming::chunkJson(record), expected.dump());
}

// Describes a chunk by the sizes of its category lists, from which the test builds the channels.
struct PiecesCase {
    const char* name;
    std::vector<int> listSizes;  // channels of each category, in order
    // Channels are numbered from 1, so the default 0 picks none.
    qint64 longNameAt = 0;       // the channel whose name is longer than the text writer takes at a time
};

class ChunkTextPieces : public testing::TestWithParam<PiecesCase> {};

// A chunk of more channels than a piece holds is written in pieces at once: what comes back inflates to the text of
// the whole chunk, with its records, categories in their order.
TEST_P(ChunkTextPieces, GiveTheTextOfTheWholeChunkAndItsRecords)
{
    CatalogueRecord record;
    CategoryLists<XChannel>& lists = record.chans.emplace();
    // Counts on through the lists without starting over, so a number names one channel of the
    // whole chunk. In the last case channel 9,000 therefore lies in the second list of 6,000.
    qint64 number = 0;
    for (std::size_t list = 0; list < GetParam().listSizes.size(); ++list) {
        // The subscript creates the list even if no channel follows, so a size of 0 gives an empty
        // category that has to keep its place in the text.
        std::vector<XChannel>& channels = lists[QStringLiteral("Group %1 é").arg(list)];
        for (int i = 0; i < GetParam().listSizes[list]; ++i) {
            XChannel channel;
            channel.streamId = ++number;
            // Every thousandth name carries quotes and a character beyond Latin-1, which spreads
            // text that needs escaping over the pieces.
            channel.name = number % 1000 == 0 ? QStringLiteral("Kanal \"%1\" ✓").arg(number)
                                              : QStringLiteral("Channel %1").arg(number);
            // The name is 70,000 two-byte characters, about 140,000 bytes of UTF-8, and ends in a
            // quote. A writer that works in steps must neither split a character nor lose the
            // escape at the end.
            if (number == GetParam().longNameAt)
                channel.name = QString(70'000, u'é') + u'"';
            channel.link = QStringLiteral("http://127.0.0.1:8080/stream/%1.ts").arg(number);
            channels.push_back(channel);
        }
    }
    // The expected text and the order of the keys are taken now, because the record is moved away
    // below and `lists` refers into it.
    const std::string whole = streaming::chunkJson(record);
    const std::vector<QString> order = lists.keys();

    const std::shared_ptr<streaming::TextedRecord> texted = streaming::textChunk(std::move(record)).result();
    // Compared by a first difference: the texts run to megabytes.
    const auto differsAt = [&whole](const std::string& text) {
        return std::mismatch(text.begin(), text.end(), whole.begin(), whole.end()).first - text.begin();
    };
    // Each piece is compressed as a gzip member of its own. Members placed one after another form
    // a valid gzip file that inflates to the joined contents, so the pieces need no further
    // merging.
    const std::optional<QByteArray> inflated = gzipDecompress(texted->gzipMembers.join());
    ASSERT_TRUE(inflated);
    const std::string text = inflated->toStdString();
    EXPECT_EQ(text.size(), whole.size());
    EXPECT_EQ(differsAt(text), static_cast<std::ptrdiff_t>(whole.size()));
    ASSERT_TRUE(texted->record.chans);
    EXPECT_EQ(texted->record.chans->keys(), order);
    // Writes the returned record again: if the work in pieces had lost or reordered a channel,
    // this text would differ.
    EXPECT_EQ(differsAt(streaming::chunkJson(texted->record)), static_cast<std::ptrdiff_t>(whole.size()));
}

// The cases cover a chunk of exactly one piece, one list cut over several pieces, piece borders
// that fall among lists of uneven size including an empty one, and a single very long name.
INSTANTIATE_TEST_SUITE_P(StreamingIngestion, ChunkTextPieces,
                         testing::Values(PiecesCase{"OnePiece", {static_cast<int>(streaming::kItemsPerTextPiece)}},
                                         PiecesCase{"OneListLargerThanAPiece", {50'000}},
                                         PiecesCase{"ListsOverSeveralPieces", {15'000, 0, 9'000, 1, 30'000, 4'000, 7}},
                                         PiecesCase{"ANameLongerThanTheWritersStep", {6'000, 6'000}, 9'000}),
                         test::CaseName());

// 45,000 movies are cut into 20,000, 20,000 and 5,000. With the categories chunk in front, the
// cache holds four chunks while the listeners hear of three.
TEST(StreamingIngestion, MoviesArriveAsACategoriesChunkAndSlicesOfTwentyThousandInOneFinishedCacheWrite)
{
    peers::XtreamPanel panel(movies(45'000, 3));
    panel.start();
    Ingestion run;
    run.load(xtreamDetails(panel), {DataType::vod});

    EXPECT_EQ(itemCount(run.window.globals->p.vodStreams, QStringLiteral("Home")), 45'000);
    EXPECT_EQ(run.window.globals->p.vodCats.find(QStringLiteral("Home"))->size(), 3);
    ASSERT_EQ(run.chunks.size(), 3u);
    EXPECT_EQ(run.chunks[0].itemCount, 20'000);
    EXPECT_EQ(run.chunks[1].itemCount, 20'000);
    EXPECT_EQ(run.chunks[2].itemCount, 5'000);

    const QString key = StreamingDataProcessor::cacheKey(QStringLiteral("Home"), DataType::vod);
    const std::optional<ChunkMetadata> meta = run.metadata(key);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->totalChunks, 4);
    EXPECT_TRUE(meta->isComplete());
    const std::vector<nlohmann::ordered_json> stored = run.storedChunks(key);
    ASSERT_EQ(stored.size(), 4u);
    // The categories come first in the cache, so someone reading the chunks in order knows them
    // before the movies that refer to them.
    EXPECT_EQ(stored[0]["vodCats"].size(), 3u);
    EXPECT_TRUE(stored[3].contains("vodStreams"));
    // The write session must be closed with the run; one left open would still be listed here.
    EXPECT_TRUE(run.streaming.activeSessions().isEmpty());
}

// The request for the category list fails, yet the movies carry category ids. The three ids found
// among the 300 movies give the three categories, and no movie is dropped for lack of a list.
TEST(StreamingIngestion, FailingCategoriesAreDerivedFromTheItemsAndEveryMovieIsKept)
{
    peers::XtreamPanel panel(movies(300, 3));
    panel.start();
    peers::PeerFaults failing;
    failing.status = 500;
    panel.setFaults("get_vod_categories", failing);
    Ingestion run;
    run.load(xtreamDetails(panel), {DataType::vod});
    EXPECT_EQ(itemCount(run.window.globals->p.vodStreams, QStringLiteral("Home")), 300);
    EXPECT_EQ(run.window.globals->p.vodCats.find(QStringLiteral("Home"))->size(), 3);
}

TEST(StreamingIngestion, APasswordWithAnAmpersandArrivesWholeAndNoLineHoldsCredentialsOrAddresses)
{
    // An unescaped ampersand would end the password in the query, so the panel would receive "p"
    // alone. The equals sign and the umlaut need escaping too. That the 50 movies arrive shows
    // that the whole password did.
    peers::XtreamPanelOptions options = movies(50, 2);
    options.account.password = "p&ss=wörd";
    peers::XtreamPanel panel(options);
    panel.start();
    Ingestion run;
    ProviderDetails details = xtreamDetails(panel);
    // The source has to be known before the mask is refreshed, as the mask is built from the
    // credentials known at that moment. load() stores the same entry again, which changes nothing.
    run.window.globals->pds.insertOrAssign(details.name, Provider{details});
    run.window.globals->refreshCredentialMask();
    QStringList lines;
    // Log lines can leave by two ways, this sink and standard output, so both are collected and
    // searched.
    run.window.globals->logger().setLineSink([&lines](const QString& line) { lines << line; });
    testing::internal::CaptureStdout();
    run.load(details, {DataType::categories, DataType::vod});
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(itemCount(run.window.globals->p.vodStreams, QStringLiteral("Home")), 50);
    // Addresses appear only with their credentials masked.
    for (const std::string& secret : {std::string("p&ss"), std::string("p%26ss"), std::string("password=p")})
        EXPECT_EQ(out.find(secret), std::string::npos) << secret;
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("p&ss")) || line.contains(QStringLiteral("p%26ss")))
            << line.toStdString();
}

// A refresh that yields no movies must not empty the source. The first load fills the lists, and
// the bad replies that follow are measured against its 120 movies and 2 categories.
TEST(StreamingIngestion, AReplyThatIsNotJsonOrHasNoItemsLeavesTheStoredListsAsTheyWere)
{
    peers::XtreamPanel panel(movies(120, 2));
    panel.start();
    Ingestion run;
    run.load(xtreamDetails(panel), {DataType::vod});
    ASSERT_EQ(itemCount(run.window.globals->p.vodStreams, QStringLiteral("Home")), 120);

    // An error page, an empty list, and an object whose list lies under "data", a key from which
    // movies are not read. The last parses well and still counts as a reply without items.
    for (const char* body : {"<html>busy</html>", "[]", R"({"data":[{"stream_id":1,"category_id":"1"}]})"}) {
        peers::PeerFaults faults;
        faults.body = body;
        panel.setFaults("get_vod_streams", faults);
        run.load(xtreamDetails(panel), {DataType::vod});
        EXPECT_EQ(itemCount(run.window.globals->p.vodStreams, QStringLiteral("Home")), 120) << body;
        EXPECT_EQ(run.window.globals->p.vodCats.find(QStringLiteral("Home"))->size(), 2) << body;
    }
    // The refreshes reported progress, and the last report names the source it belongs to.
    EXPECT_FALSE(run.progress.empty());
    EXPECT_FALSE(run.progress.back().source.isEmpty());

    // A reply with items replaces the stored list: removed movies go.
    peers::PeerFaults smaller;
    smaller.body = R"([{"stream_id":7,"name":"Kept","category_id":"1"}])";
    panel.setFaults("get_vod_streams", smaller);
    // The new list replaces the old one and is not merged into it: the result is 1 movie, not 121.
    run.load(xtreamDetails(panel), {DataType::vod});
    EXPECT_EQ(itemCount(run.window.globals->p.vodStreams, QStringLiteral("Home")), 1);
}

// Chunks are taken while the list is still read, so a reply that breaks off after its first chunk has replaced the
// stored lists: what the chunks replaced comes back, and the chunk cache keeps the last whole set. A panel whose PHP
// runs out of memory half-way sends the list so far and its error page, with a length that matches.
TEST(StreamingIngestion, AReplyThatBreaksOffHalfWayPutsBackTheStoredLists)
{
    // 24,000 is more than one slice of 20,000, so a first chunk is handed over while the rest is
    // still being read. Stored whole, the list makes three cache chunks: categories, 20,000 and
    // 4,000 movies.
    peers::XtreamPanel panel(movies(24'000, 3));
    panel.start();
    Ingestion run;
    run.load(xtreamDetails(panel), {DataType::vod});
    ASSERT_EQ(itemCount(run.window.globals->p.vodStreams, QStringLiteral("Home")), 24'000);
    const QString key = StreamingDataProcessor::cacheKey(QStringLiteral("Home"), DataType::vod);
    // Kept to compare with the cache after the broken refresh.
    const std::optional<ChunkMetadata> before = run.metadata(key);
    ASSERT_TRUE(before);

    // Fetches the genuine reply directly from the panel, so that the broken one begins with real
    // movies in the panel's own form.
    httplib::Client client("127.0.0.1", panel.port());
    const auto full = client.Get("/player_api.php?username=" + panel.options().account.username +
                                 "&password=" + panel.options().account.password + "&action=get_vod_streams");
    ASSERT_TRUE(full && full->status == 200);
    peers::PeerFaults broken;
    // 95 percent of the text holds roughly 22,800 of the 24,000 movies: enough to fill the first
    // slice of 20,000, too few to reach the end of the list.
    broken.body = full->body.substr(0, full->body.size() * 95 / 100) +
                  "<br />\n<b>Fatal error</b>:  Allowed memory size of 134217728 bytes exhausted (tried to allocate "
                  "20480 bytes) in <b>/home/xtreamcodes/iptv_xtream_codes/wwwdir/player_api.php</b> on line "
                  "<b>481</b><br />\n";
    panel.setFaults("get_vod_streams", broken);
    peers::PeerFaults renamed;
    // The categories change in the same refresh, to a single one with a new name. If the movies
    // alone were put back, the count of 3 and the name checked below would give it away.
    renamed.body = R"([{"category_id":"1","category_name":"Renamed","parent_id":0}])";
    panel.setFaults("get_vod_categories", renamed);
    // Clears what the first load recorded, so that the checks below count the broken refresh
    // alone.
    run.chunks.clear();
    run.progress.clear();
    run.load(xtreamDetails(panel), {DataType::vod});

    // The first twenty thousand movies were taken before the break.
    ASSERT_EQ(run.chunks.size(), 1u);
    EXPECT_EQ(itemCount(run.window.globals->p.vodStreams, QStringLiteral("Home")), 24'000);
    const CategoryTable* categories = run.window.globals->p.vodCats.find(QStringLiteral("Home"));
    ASSERT_TRUE(categories);
    EXPECT_EQ(categories->size(), 3);
    EXPECT_NE(categories->find(QStringLiteral("1"))->storedName, QStringLiteral("Renamed"));
    // Reports may be delivered after the step that made them, so the test keeps driving until one
    // with an error text has arrived.
    EXPECT_TRUE(run.drive([&] {
        return std::any_of(run.progress.begin(), run.progress.end(),
                           [](const StreamingProgress& step) { return !step.error.isEmpty(); });
    }));
    // The broken refresh had begun to write chunks of its own. The cache must still give the
    // earlier set, complete and of the same length.
    const std::optional<ChunkMetadata> after = run.metadata(key);
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->isComplete());
    EXPECT_EQ(after->totalChunks, before->totalChunks);
    EXPECT_EQ(run.storedChunks(key).size(), 3u);
    EXPECT_TRUE(run.streaming.activeSessions().isEmpty());
}

// Two refreshes of one source are started back to back. Had they run side by side, their chunks
// could mix in the lists and in the cache.
TEST(StreamingIngestion, ASecondRefreshOfTheSourceWaitsForTheRunningOne)
{
    peers::XtreamPanel panel(movies(30'000, 2));
    panel.start();
    Ingestion run;
    const ProviderDetails details = xtreamDetails(panel);
    run.window.globals->pds.insertOrAssign(details.name, Provider{details});
    int finished = 0;
    std::vector<int> order;
    // Shared by both runs. What has to last across the wait is a parameter or a local of the
    // coroutine; the references point to objects of the test, which waits for both runs.
    auto one = [](Ingestion& r, ProviderDetails d, int tag, std::vector<int>& seen, int& count) -> QCoro::Task<> {
        const QList<DataType> types{DataType::vod};
        co_await r.streaming.processProviderDataStreaming(d.name, d, types);
        seen.push_back(tag);
        ++count;
    };
    // A QCoro task starts running when it is called, so the first refresh is already under way
    // when the second is asked for.
    auto first = one(run, details, 1, order, finished);
    auto second = one(run, details, 2, order, finished);
    EXPECT_TRUE(run.streaming.isRunning(QStringLiteral("Home")));
    ASSERT_TRUE(run.drive([&] { return finished == 2; }));
    // The tags are added as the runs end, so this order shows that the second one finished after
    // the first.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // The runs did not interleave: each handed over its two item chunks in turn, and the cache holds one set.
    ASSERT_EQ(run.chunks.size(), 4u);
    const std::optional<ChunkMetadata> meta =
        run.metadata(StreamingDataProcessor::cacheKey(QStringLiteral("Home"), DataType::vod));
    ASSERT_TRUE(meta);
    // One categories chunk and two item chunks of 20,000 and 10,000. The second refresh replaced
    // the first one's set; had it been added, there would be six.
    EXPECT_EQ(meta->totalChunks, 3);
    EXPECT_TRUE(meta->isComplete());
    EXPECT_EQ(itemCount(run.window.globals->p.vodStreams, QStringLiteral("Home")), 30'000);
}

// Loads channels and guide of a playlist source. The channels are read here, while the guide is
// merely passed on by the source's name.
TEST(StreamingIngestion, APlaylistGetsTheWorkersIdsAndLinksAndTheGuideGoesToTheGuidePipeline)
{
    peers::PlaylistHostOptions hostOptions;
    peers::PlaylistHost host(hostOptions);
    host.start();
    // Three entries with different attributes: a guide id with a group, a group with a blank in
    // its name, and an entry with neither.
    host.setDocument("/list.m3u",
                     "#EXTM3U\n#EXTINF:-1 tvg-id=\"a.tv\" group-title=\"News\",Alpha\nhttp://h/a\n"
                     "#EXTINF:-1 group-title=\"Kids TV\",Beta\nhttp://h/b\n#EXTINF:-1,Gamma\nhttp://h/c\n");
    Ingestion run;
    QStringList guides;
    // Stands in for the guide pipeline and notes which source it was asked to refresh.
    run.streaming.setGuideRefresh([&guides](const QString& source) { guides << source; });
    ProviderDetails details;
    details.name = QStringLiteral("Home");
    details.m3uUrl = QString::fromStdString(host.baseUrl() + "/list.m3u");
    details.epgUrl = QString::fromStdString(host.baseUrl() + "/guide.xml");
    testing::internal::CaptureStdout();
    run.load(details, {DataType::channels, DataType::epg});
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("/list.m3u"), std::string::npos) << "a playlist address is never logged";

    const auto* lists = run.window.globals->p.chans.find(QStringLiteral("Home"));
    ASSERT_TRUE(lists);
    // The lists are grouped by category, so the channels are gathered and sorted by id to bring
    // them back into the order of the playlist.
    std::vector<std::pair<qint64, QString>> channels;
    for (const auto& [category, items] : *lists)
        for (const XChannel& channel : items)
            channels.emplace_back(channel.streamId, channel.link);
    std::sort(channels.begin(), channels.end());
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(channels[0].second, QStringLiteral("http://h/a"));
    EXPECT_EQ(channels[2].second, QStringLiteral("http://h/c"));
    EXPECT_EQ(guides, QStringList{QStringLiteral("Home")});
    // The guide leaves no chunk set in this cache, and its address is not fetched by this run, as
    // the last check shows.
    EXPECT_FALSE(run.metadata(StreamingDataProcessor::cacheKey(QStringLiteral("Home"), DataType::epg)));
    EXPECT_EQ(host.countRequests("/guide.xml"), 0u);
}

// Closes the pipeline while a refresh is suspended in the middle of its work. The coroutine must
// still come to its end, or `finished` would stay false and the wait would time out.
TEST(StreamingIngestion, AWindowThatClosesMidRunStopsAtItsNextStep)
{
    peers::XtreamPanel panel(movies(45'000, 3));
    panel.start();
    Ingestion run;
    bool finished = false;
    auto task = [](StreamingDataProcessor& s, ProviderDetails d, bool& flag) -> QCoro::Task<> {
        // A series part follows the movies, so there is a next step that the run could wrongly go
        // on to.
        const QList<DataType> types{DataType::vod, DataType::series};
        co_await s.processProviderDataStreaming(d.name, d, types);
        flag = true;
    }(run.streaming, xtreamDetails(panel), finished);
    // Waits for the first of three item chunks, so the movies are partly taken and work remains
    // when the window closes.
    ASSERT_TRUE(run.drive([&] { return !run.chunks.empty(); }));
    // From here on `run.streaming` refers to a destroyed object. The rest of the test uses the
    // window's clock, the flag and the panel.
    run.window.pipeline.reset();
    // The run's pool work and downloads end meanwhile; what resumes touches nothing of the closed window, and the
    // run returns without going on to its next part.
    ASSERT_TRUE(run.drive([&] { return finished; }));
    EXPECT_EQ(panel.countRequests("get_series"), 0u);
}

// The device map gives the tuner's address, and the address rule decides whether it may be asked.
// The same source is loaded twice with different addresses in the map.
TEST(StreamingIngestion, ATunersChannelsAreReadThroughTheDeviceMapAndTheTunerAddressRule)
{
    peers::PlaylistHost tuner;
    tuner.start();
    tuner.setDocument("/lineup.json",
                      R"([{"GuideNumber":"2.1","GuideName":"KTWO","URL":"http://x/2"},{"GuideName":"NoUrl"},
                         {"GuideNumber":"4.1","GuideName":"KFOUR","URL":"http://x/4"}])",
                      "application/json");
    CategoryDataProcessorOptions options;
    // The tuner's web server answers on port 80 of its address; the seam maps loopback's to the stand-in.
    options.worker.tunerEndpoints.mapLoopback(QHostAddress(QStringLiteral("127.0.0.1")), 80,
                                              static_cast<quint16>(tuner.port()));
    options.worker.hdhomerunDiscoveryUrl = QStringLiteral("https://127.0.0.1:%1/discover").arg(tuner.port());
    Ingestion run(options);
    ProviderDetails details;
    details.name = QStringLiteral("Home");
    details.hdhomerunId = QStringLiteral("1050ABCD");

    // Known under an address outside the rule: nothing is fetched.
    run.window.globals->hdhomerunMap = Json::parse(R"({"1050ABCD":{"LocalIP":"8.8.8.8"}})");
    run.load(details, {DataType::channels});
    EXPECT_EQ(itemCount(run.window.globals->p.chans, QStringLiteral("Home")), 0);
    EXPECT_EQ(tuner.countRequests("/lineup.json"), 0u);

    run.window.globals->hdhomerunMap = Json::parse(R"({"1050ABCD":{"LocalIP":"127.0.0.1"}})");
    run.load(details, {DataType::channels});
    const std::vector<XChannel>& channels =
        *run.window.globals->p.chans.find(QStringLiteral("Home"))->find(QStringLiteral("1"));
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(channels[0].streamId, 1001);
    // The second channel is the third entry of the lineup; the one without a URL was left out.
    EXPECT_EQ(channels[1].link, QStringLiteral("http://x/4"));
}

// A raw reply for one type of part and the number of items that should be kept from it.
struct ShapeCase {
    const char* name;
    DataType type;
    const char* reply;
    qint64 items;  // -1: the part fails
};

// A part's chunks read on this thread, where every step is settled as it is made; throws the reading's error.
std::vector<streaming::StreamChunk> readChunks(streaming::PartInput input)
{
    glaze::SystemClock clock;
    Logger logger(clock);
    streaming::ChunkSteps steps;
    // The first link is fetched before the reading starts and the others are reached from it: a
    // link's result holds a chunk and the next link.
    streaming::NextStep step = steps.first();
    streaming::readPartChunks(std::move(input), logger, steps);
    std::vector<streaming::StreamChunk> chunks;
    // A result without a chunk marks the end of the chain. If the reading failed, the error comes
    // out of result(), which the rows with a negative count rely on.
    for (; step.result()->chunk; step = step.result()->next)
        chunks.push_back(std::move(*step.result()->chunk));
    return chunks;
}

class ReplyShapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(ReplyShapes, ReadTheItemListTheirShapeHolds)
{
    const ShapeCase& row = GetParam();
    streaming::PartInput input;
    input.type = row.type;
    input.source = QStringLiteral("Home");
    input.reply = row.reply;
    // A reply that cannot be read is an error, unlike a readable one without items, whose row
    // expects 0.
    if (row.items < 0) {
        EXPECT_THROW(readChunks(input), std::runtime_error);
        return;
    }
    qint64 kept = 0;
    // The categories chunk has an item count too, the number of categories, so it has to be left
    // out of the sum.
    for (const streaming::StreamChunk& chunk : readChunks(input))
        if (chunk.carriesItems)
            kept += chunk.itemCount;
    EXPECT_EQ(kept, row.items);
}

// Lists may be bare or lie under a key that fits the type, and a category id may be a number or a
// string. In the series row one of three elements is kept: the first has no category and the 7 is
// no object. Text that is neither JSON nor a playlist with its header line fails.
INSTANTIATE_TEST_SUITE_P(
    StreamingIngestion, ReplyShapes,
    testing::Values(
        ShapeCase{"MovieStreamsMap", DataType::vod, R"({"movie_streams":[{"name":"A","category_id":1}]})", 1},
        ShapeCase{"BareList", DataType::vod, R"([{"name":"A","category_id":"1"},{"name":"B","category_id":"2"}])", 2},
        ShapeCase{"DataMapGivesNoMovies", DataType::vod, R"({"data":[{"name":"A","category_id":"1"}]})", 0},
        ShapeCase{"LiveStreamsMap", DataType::channels, R"({"live_streams":[{"name":"A","category_id":"1"}]})", 1},
        ShapeCase{"ItemWithoutCategoryDropped", DataType::series, R"([{"name":"A"},7,{"name":"B","category_id":3}])",
                  1},
        ShapeCase{"NotJson", DataType::channels, "<html></html>", -1},
        ShapeCase{"PlaylistWithoutHeader", DataType::channels, "#EXTINF:-1,A\nhttp://h/a\n", -1}),
    test::CaseName());

// A playlist given by its number of entries and groups, with the categories expected in its
// channel chunks. The leading categories chunk is not part of that list.
struct PlaylistChunkCase {
    const char* name;
    int entries;
    int groups;
    std::vector<qsizetype> categoriesPerChunk;  // of each channel chunk, in order
};

class PlaylistChunks : public testing::TestWithParam<PlaylistChunkCase> {};

// A playlist's channel chunks hold whole groups, in the order they first appeared, and close at a number of
// groups, however many channels those hold.
TEST_P(PlaylistChunks, CloseAtTheGroupCountWhateverTheirChannels)
{
    const PlaylistChunkCase& row = GetParam();
    streaming::PartInput input;
    input.source = QStringLiteral("Home");
    input.reply = QByteArray::fromStdString(peers::m3uPlaylist(row.entries, row.groups, "http://127.0.0.1:8080"));
    const std::vector<streaming::StreamChunk> chunks = readChunks(input);

    // The one added is the categories chunk that goes ahead of the channels.
    ASSERT_EQ(chunks.size(), row.categoriesPerChunk.size() + 1);
    EXPECT_FALSE(chunks.front().carriesItems);
    EXPECT_EQ(chunks.front().itemCount, row.groups);
    EXPECT_TRUE(chunks.back().last);
    std::vector<qsizetype> categories;
    std::vector<QString> groupsInChunks;
    qint64 channels = 0;
    // Starts at 1 to pass over the categories chunk, which was checked above.
    for (std::size_t i = 1; i < chunks.size(); ++i) {
        const std::shared_ptr<streaming::TextedRecord> texted = chunks[i].texted.result();
        ASSERT_TRUE(texted->record.chans);
        const CategoryLists<XChannel>& lists = *texted->record.chans;
        categories.push_back(lists.size());
        channels += chunks[i].itemCount;
        EXPECT_EQ(chunks[i].itemCount, countItems(lists));
        // Each chunk's compressed text must match its record. An inflation that fails becomes an
        // empty text and so a failed comparison, where reading the missing value directly would be
        // undefined.
        EXPECT_EQ(gzipDecompress(texted->gzipMembers.join()).value_or(QByteArray()).toStdString(),
                  streaming::chunkJson(texted->record));
        for (const QString& group : lists.keys())
            groupsInChunks.push_back(group);
    }
    EXPECT_EQ(categories, row.categoriesPerChunk);
    // The sum over the chunks equals the number of entries, so no channel is lost or counted twice
    // where one chunk ends and the next begins.
    EXPECT_EQ(channels, row.entries);
    // The categories chunk lists the groups in the order they appeared, and the channel chunks
    // joined together must give the same sequence.
    EXPECT_EQ(groupsInChunks, chunks.front().texted.result()->record.cats->keys())
        << "the groups keep the order they came in";
}

// 30,000 channels in 3 groups stay in one chunk, although movies are cut at 20,000. In the second
// row there is one more group than a chunk takes, with one channel each, so the last group stands
// alone in a second chunk.
INSTANTIATE_TEST_SUITE_P(StreamingIngestion, PlaylistChunks,
                         testing::Values(PlaylistChunkCase{"ManyChannelsOfFewGroupsAreOneChunk", 30'000, 3, {3}},
                                         PlaylistChunkCase{"TheGroupPastTheCountBeginsTheNextChunk",
                                                           static_cast<int>(streaming::kCategoriesPerPlaylistChunk) + 1,
                                                           static_cast<int>(streaming::kCategoriesPerPlaylistChunk) + 1,
                                                           {streaming::kCategoriesPerPlaylistChunk, 1}}),
                         test::CaseName());

// A source's details and the parts a refresh should load for it, in order.
struct PartsCase {
    const char* name;
    ProviderDetails details;
    QList<DataType> parts;
};

// The arguments are three addresses or ids of the same type, then two flags, then the guide's
// address. The compiler would not notice two of them swapped, so keep to the order url, playlist,
// tuner, vod, hls, guide.
ProviderDetails source(const char* url, const char* playlist, const char* tuner, bool vod, bool hls, const char* guide)
{
    ProviderDetails details;
    details.url = QString::fromLatin1(url);
    details.m3uUrl = QString::fromLatin1(playlist);
    details.hdhomerunId = QString::fromLatin1(tuner);
    details.vodEnabled = vod;
    details.hls = hls;
    details.epgUrl = QString::fromLatin1(guide);
    return details;
}

class RefreshParts : public testing::TestWithParam<PartsCase> {};

// refreshParts is static and looks at the details alone, so neither a window nor a server is
// needed.
TEST_P(RefreshParts, FollowTheSourcesKindAndFlags)
{
    EXPECT_EQ(StreamingDataProcessor::refreshParts(GetParam().details), GetParam().parts);
}

using enum DataType;
// The lists are compared with their order: categories, channels, vod, series, epg. The vod flag
// matters for an Xtream source alone: the playlist and tuner rows have it set and still get no
// movies or series. A guide address adds epg at the end, as the Xtream and playlist rows show.
INSTANTIATE_TEST_SUITE_P(
    StreamingIngestion, RefreshParts,
    testing::Values(
        PartsCase{"XtreamWithVodAndGuide",
                  source("http://x", "", "", true, false, "http://x/xmltv.php"),
                  {categories, channels, vod, series, epg}},
        PartsCase{"XtreamWithoutVod", source("http://x", "", "", false, false, ""), {categories, channels}},
        // HLS addresses change how live channels play, not what the source holds.
        PartsCase{"XtreamWithHls", source("http://x", "", "", true, true, ""), {categories, channels, vod, series}},
        PartsCase{"Playlist", source("", "http://p/list.m3u", "", true, false, ""), {channels}},
        PartsCase{
            "PlaylistWithGuide", source("", "http://p/list.m3u", "", true, false, "http://p/g.xml"), {channels, epg}},
        PartsCase{"Tuner", source("", "", "1050ABCD", true, false, ""), {channels}}),
    test::CaseName());

}  // namespace
}  // namespace korvid
