// Records handed from the catalogue worker to the window by move: the same decoded records, messages and merged
// catalogue as the JSON maps they replace.
#include "app/catalogue/category_data_processor.h"
#include "app/catalogue/category_processing_worker.h"
#include "app/catalogue/record_handover.h"
#include "app/catalogue/reply_decoding.h"
#include "app/catalogue/transfer_conversion.h"
#include "app/catalogue/worker_protocol.h"
#include "app/foundation/log/logger.h"
#include "tests/catalogue/recording_port.h"
#include "tests/catalogue/window_fixture.h"

#include "glaze/clock.h"
#include "glaze/value_json.h"
#include "glaze/worker.h"

#include "tests/peers/playlist_host.h"
#include "tests/peers/xtream_panel.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <map>

namespace korvid {
namespace {

namespace cp = catalogue_protocol;
using glaze::Value;
using glaze::ValueMap;

// Sends the same catalogue records along two routes, as moved records and as JSON maps, and
// requires equal results at three levels: decoding one record, the messages of one reply, and a
// whole load through a real worker. The helpers build one awkward record and flatten decoded
// results to JSON, so one comparison covers many fields. Records are used up when they are moved,
// so each route gets a freshly built copy. The last test loads from local peer servers and
// compares the catalogues of two windows.
XCategory xCategory(const char* id, const char* name)
{
    return XCategory{QString::fromUtf8(id), QString::fromUtf8(name), 0, QStringLiteral("Elsewhere")};
}

XChannel xChannel(qint64 id, const char* name)
{
    return XChannel{QString::fromUtf8(name),
                    id,
                    QStringLiteral("http://icons/%1.png").arg(id),
                    QStringLiteral("g.%1").arg(id),
                    QStringLiteral("1"),
                    1,
                    3,
                    QString()};
}

XStream movie(const char* id, const char* name, double rating)
{
    XStream m;
    m.name = QString::fromUtf8(name);
    m.streamId = QString::fromUtf8(id);
    m.categoryId = QStringLiteral("7");
    m.containerExtension = QStringLiteral("mkv");
    m.rating = rating;
    m.added = 1'700'000'000;
    m.num = 4;
    return m;
}

XSeriesInfo series(const char* id, const char* name)
{
    XSeriesInfo s;
    s.name = QString::fromUtf8(name);
    s.seriesId = QString::fromUtf8(id);
    s.categoryId = QStringLiteral("8");
    s.rating = 7.5;
    s.lastModified = 12;
    // The empty second entry checks that a blank item in the list comes through both routes alike.
    s.backdropPath = {QStringLiteral("a.jpg"), QString()};
    return s;
}

// A source's whole record: category names that need trimming or are missing, a category id shared by the live
// and the movie categories (the name cache decides the second), non-ASCII texts.
CatalogueRecord fullRecord()
{
    CatalogueRecord r;
    // The parts are optional, and emplace turns one on before it is filled. A part that was never
    // set differs from an empty one, and the cases below depend on that.
    r.cats.emplace();
    r.cats->insertOrAssign(QStringLiteral("1"), xCategory("1", "  News  "));
    r.cats->insertOrAssign(QStringLiteral("2"), xCategory("2", ""));
    // Category 2 gets an empty channel list, so a category without channels also has to come out
    // the same on both routes.
    r.chans.emplace();
    (*r.chans)[QStringLiteral("1")] = {xChannel(10, "Één"), xChannel(11, "Zwei")};
    (*r.chans)[QStringLiteral("2")] = {};
    VodRecord vod;
    vod.cats.emplace();
    // Id 1 is also a live category above, with another name, so this is the clash that the name
    // cache settles.
    vod.cats->insertOrAssign(QStringLiteral("1"), xCategory("1", "Films"));
    vod.cats->insertOrAssign(QStringLiteral("7"), xCategory("7", " "));
    vod.streams.emplace();
    (*vod.streams)[QStringLiteral("7")] = {movie("70", "Film", 0), movie("71", "Film 2", 8.25)};
    vod.seriesCats.emplace();
    vod.seriesCats->insertOrAssign(QStringLiteral("8"), xCategory("8", ""));
    // The key is 9 but the category's own id is empty, so key and id disagree here.
    vod.seriesCats->insertOrAssign(QStringLiteral("9"), xCategory("", "No id"));
    vod.seriesStreams.emplace();
    (*vod.seriesStreams)[QStringLiteral("8")] = {series("80", "Show")};
    r.vod = std::move(vod);
    return r;
}

// The row holds a function and not a record, because both routes consume their input and each
// needs a new one. The lambdas below capture nothing, so they convert to this pointer type.
struct HandoverCase {
    const char* name;
    CatalogueRecord (*record)();
};
void PrintTo(const HandoverCase& c, std::ostream* out)
{
    *out << c.name;
}

template <typename T>
Json listsJson(const OrderedMap<QString, CategoryLists<T>>& table)
{
    Json out = Json::object();
    for (const auto& [source, lists] : table) {
        // The source's object is created before its lists are visited, so a source with no
        // categories still shows up in the comparison.
        out[utf8(source)] = Json::object();
        for (const auto& [id, items] : lists) {
            // Starting with an array keeps an empty category visible as an empty list. The
            // reference stays good because the loop adds only to this list and not to the objects
            // around it.
            Json& list = out[utf8(source)][utf8(id)] = Json::array();
            for (const T& item : items)
                list.push_back(item.toJson());
        }
    }
    return out;
}

Json tableJson(const OrderedMap<QString, CategoryTable>& table)
{
    Json out = Json::object();
    for (const auto& [source, cats] : table) {
        out[utf8(source)] = Json::object();
        for (const auto& [id, c] : cats)
            out[utf8(source)][utf8(id)] = c.toJson();
    }
    return out;
}

// Every field of every decoded record, in order, with the source keys, parts and errors.
Json everything(const DecodedCatalogue& d)
{
    Json parts = Json::object();
    for (const auto& [source, flags] : d.parts)
        parts[utf8(source)] = flags;
    Json errors = Json::object();
    // A missing kind is written as -1, which keeps an error without a kind apart from one whose
    // kind has the value 0.
    for (const auto& [source, error] : d.errors)
        errors[utf8(source)] = {utf8(error.text), error.kind ? int(*error.kind) : -1, error.httpStatus};
    // For the guide only its presence is compared, not its content.
    return Json{{"cats", tableJson(d.cats)},
                {"chans", listsJson(d.chans)},
                {"vodCats", tableJson(d.vodCats)},
                {"vodStreams", listsJson(d.vodStreams)},
                {"seriesCats", tableJson(d.seriesCats)},
                {"seriesStreams", listsJson(d.seriesStreams)},
                {"guide", d.epgChans.has_value() || d.epgProgs.has_value()},
                {"parts", parts},
                {"errors", errors}};
}

class HandedRecordTest : public ::testing::TestWithParam<HandoverCase> {};

TEST_P(HandedRecordTest, DecodesToTheSameRecordsAsItsJsonMaps)
{
    glaze::VirtualClock clock;
    // The elapsed time travels inside the map on this route and as an argument on the other. Both
    // must be 5 for the two decodings to start from the same input.
    ValueMap input{{cp::kAppElapsedMicros, 5}};
    input.insert(QStringLiteral("Panel"), convertDataToTransferable(GetParam().record()));
    const DecodedCatalogue viaMaps = processResponseData(std::move(input), clock);
    const DecodedCatalogue handed = processHandedRecord(QStringLiteral("Panel"), GetParam().record(), 5, clock);
    EXPECT_EQ(everything(handed), everything(viaMaps));
    // The list of sources isn't part of the flattened JSON, so it is compared separately.
    EXPECT_EQ(handed.providers(), viaMaps.providers());
}

// The rows differ mainly in which optional parts are set, since a part that is absent, empty or
// cut off by an error could be treated differently by the two routes.
INSTANTIATE_TEST_SUITE_P(
    Records, HandedRecordTest,
    ::testing::Values(HandoverCase{"Full", &fullRecord},
                      HandoverCase{"Empty",
                                   [] {
                                       return CatalogueRecord{};
                                   }},
                      HandoverCase{"CategoriesOnly",
                                   [] {
                                       CatalogueRecord r = fullRecord();
                                       r.chans.reset();
                                       r.vod.reset();
                                       return r;
                                   }},
                      HandoverCase{"VodWithoutMoviesOrSeriesCategories",
                                   [] {
                                       CatalogueRecord r = fullRecord();
                                       // The movie categories stay without their lists, and the
                                       // series lists stay without their categories, so each half
                                       // has to be decoded without the other.
                                       r.vod->streams.reset();
                                       r.vod->seriesCats.reset();
                                       return r;
                                   }},
                      HandoverCase{"EmptyVod",
                                   [] {
                                       CatalogueRecord r = fullRecord();
                                       // The vod part is present here but holds nothing, unlike
                                       // the CategoriesOnly row, where it is absent.
                                       r.vod = VodRecord{};
                                       return r;
                                   }},
                      HandoverCase{"ErrorWithKind",
                                   [] {
                                       CatalogueRecord r = fullRecord();  // an error record carries none of its parts
                                       r.error = AppError{QStringLiteral("HTTP 401"), ErrorKind::httpStatus, 401};
                                       return r;
                                   }},
                      HandoverCase{"ErrorWithoutKind",
                                   [] {
                                       return CatalogueRecord::failure({QStringLiteral("boom"), std::nullopt, 0});
                                   }}),
    test::CaseName());

using test::RecordingPort;

// The messages of one reply with and without a hand-over: the same keys in the same order and pacing; only a
// data record's "_data" becomes its ticket, and the hand-over gives back the record once.
TEST(HandoverTransferTest, TheReplyKeepsItsMessagesAndOnlyTheDataRecordsBecomeTickets)
{
    // Builds a new set on each call, because sending takes the results over and the reply is sent
    // twice.
    auto results = [] {
        CatalogueResults r;
        r.emplace_back(QStringLiteral("A"), fullRecord());
        // The entry with the leading underscore must not be sent. The reply has four messages,
        // with A at index 1 and B at 2, and later a single record is waiting.
        r.emplace_back(QStringLiteral("_internal"), fullRecord());
        r.emplace_back(QStringLiteral("B"), CatalogueRecord::failure({QStringLiteral("offline"), ErrorKind::network}));
        return r;
    };
    auto send = [&](RecordHandover* handover) {
        glaze::VirtualClock clock;
        Logger logger(clock);
        RecordingPort port;
        // The task stays in scope while the clock moves, and the clock, logger and port it was
        // given are declared before it, so they outlive it.
        auto task = sendResultInChunks(port, logger, clock, results(), {QStringLiteral("req"), true}, 42, 5, handover);
        EXPECT_EQ(port.sent.size(), 2u);  // start and A, then the pause
        clock.advance(5);
        clock.advance(5);
        return port.sent;
    };
    // Declared outside the sending lambda because the ticket is redeemed after that lambda has
    // returned.
    RecordHandover handover;
    const std::vector<ValueMap> plain = send(nullptr);
    const std::vector<ValueMap> handed = send(&handover);
    ASSERT_EQ(handed.size(), 4u);
    ASSERT_EQ(plain.size(), handed.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // The keys are gathered into vectors so that their order counts as well as their presence.
        std::vector<QString> plainKeys, handedKeys;
        for (const auto& entry : plain[i])
            plainKeys.push_back(entry.first);
        for (const auto& entry : handed[i])
            handedKeys.push_back(entry.first);
        EXPECT_EQ(handedKeys, plainKeys) << i;
        for (const auto& [key, value] : plain[i]) {
            // The data value is meant to differ for A, so it is left out here and checked below,
            // once for the error record and once for the ticket.
            if (key != cp::kData) {
                EXPECT_EQ(handed[i].value(key), value) << i << ' ' << key.toStdString();
            }
        }
    }
    EXPECT_EQ(handed[2].value(cp::kData), plain[2].value(cp::kData));  // an error record stays its small map
    const Value& ticket = handed[1].value(cp::kData)[cp::kRecordTicket];
    ASSERT_TRUE(ticket.isInt());
    // One record waits: A's. The error record B and the underscore entry left none behind.
    EXPECT_EQ(handover.waiting(), 1u);
    std::optional<CatalogueRecord> record = handover.take(ticket.toInt());
    ASSERT_TRUE(record.has_value());
    // Converting the record taken back must give the very map that the plain route sent, so
    // nothing was lost on the way.
    EXPECT_EQ(convertDataToTransferable(std::move(*record)), plain[1].value(cp::kData));
    // A ticket works once. Taking it again gives no record, and nothing is left waiting.
    EXPECT_FALSE(handover.take(ticket.toInt()).has_value());
    EXPECT_EQ(handover.waiting(), 0u);
}

Provider providerAt(const QString& name, const std::string& url, bool xtream)
{
    Provider p;
    p.details.name = name;
    // A panel source needs an address and a login, while a playlist source has only its playlist
    // address.
    if (xtream) {
        p.details.url = QString::fromStdString(url);
        p.details.username = QStringLiteral("user");
        p.details.password = QStringLiteral("pass");
        p.details.adultFilter = false;
    } else {
        p.details.m3uUrl = QString::fromStdString(url);
    }
    return p;
}

// A window that loads through its processor (records handed over) ends with the same catalogue and the same
// completion as one that takes every message of a worker without a hand-over (JSON maps) through its receiver.
// The catalogue's parts by source ("cats/Panel", ...): sources land in the order their downloads finish, which
// the network decides, while everything within one source keeps its order.
std::map<std::string, Json> partsBySource(const Json& catalogue)
{
    std::map<std::string, Json> parts;
    for (const auto& [field, sources] : catalogue.items()) {
        // A field that isn't split by source is kept whole under its own name. The others get one
        // key per source, such as "chans/Panel".
        if (!sources.is_object()) {
            parts[field] = sources;
            continue;
        }
        for (const auto& [name, part] : sources.items())
            parts[field + "/" + name] = part;
    }
    return parts;
}

TEST(HandoverEndToEndTest, TheMergedCatalogueEqualsTheOneFromJsonMaps)
{
    peers::XtreamPanelOptions panelOptions;
    panelOptions.sizes.channels = 300;
    panelOptions.sizes.movies = 200;
    panelOptions.sizes.series = 50;
    panelOptions.sizes.categories = 12;
    peers::XtreamPanel panel(panelOptions);
    peers::PlaylistHostOptions playlistOptions;
    playlistOptions.entries = 40;
    playlistOptions.groups = 3;
    peers::PlaylistHost host(playlistOptions);
    panel.start();
    host.start();
    // Makes this one path answer 404, so the load includes a source that fails beside two that
    // work.
    host.setFaults("/missing.m3u", [] {
        peers::PeerFaults f;
        f.status = 404;
        return f;
    }());
    ProviderRegistry registry;
    registry.insertOrAssign(QStringLiteral("Panel"), providerAt(QStringLiteral("Panel"), panel.baseUrl(), true));
    registry.insertOrAssign(QStringLiteral("List"), providerAt(QStringLiteral("List"), host.playlistUrl(), false));
    registry.insertOrAssign(QStringLiteral("Broken"),
                            providerAt(QStringLiteral("Broken"), host.baseUrl() + "/missing.m3u", false));

    // The panel, the playlist host and the worker run in real time, so the windows use the system
    // clock and the waits have a limit of 60 seconds.
    test::CatalogueWindow<glaze::SystemClock> handedWindow;
    handedWindow.registerSources(registry);
    const ValueMap handedCompletion =
        test::runTask(handedWindow.pipeline->processor.processCategories(registry), 60'000);

    test::CatalogueWindow<glaze::SystemClock> mapsWindow;
    // The second window must know the same sources before any reply is merged, or the two
    // catalogues wouldn't be comparable.
    mapsWindow.registerSources(registry);
    // Declared before the worker, so it is destroyed after it and the receiver's reference stays
    // good for as long as the worker exists.
    std::vector<Value> replies;
    glaze::Worker worker(cp::kWorkerName, categoryProcessingEntrypoint());
    worker.setReceiver([&replies](Value m) { replies.push_back(std::move(m)); });
    // Each source goes in under its own name as JSON, next to the request id and the flag that
    // asks for more than the categories.
    ValueMap request{{cp::kRequestId, QStringLiteral("maps")}, {cp::kCategoriesOnly, false}};
    for (const auto& [name, provider] : registry)
        request.insert(name, glaze::valueFromJson(provider.details.toJson()));
    worker.send(request);
    // The completion is the last message, so the wait looks only at the newest reply. A timeout
    // ends the test here, before the code below relies on that reply.
    ASSERT_TRUE(
        test::waitUntil([&] { return !replies.empty() && replies.back().map().contains(cp::kChunkComplete); }, 60'000));
    // No reply may carry a ticket, since this worker was given no hand-over. The replies are then
    // merged one at a time, in the order they arrived.
    for (const Value& reply : replies) {
        EXPECT_FALSE(reply[cp::kData][cp::kRecordTicket].isInt());
        test::runTask(mapsWindow.pipeline->processor.handleProcessedCategoryData(reply));
    }

    EXPECT_EQ(partsBySource(handedWindow.globals->p.toJson()), partsBySource(mapsWindow.globals->p.toJson()));
    // Two empty catalogues would also be equal. Adding up the Panel's channels over its categories
    // and finding the 300 it was set up with shows that data really was loaded.
    qsizetype channels = 0;
    for (const auto& entry : *handedWindow.globals->p.chans.find(QStringLiteral("Panel")))
        channels += static_cast<qsizetype>(entry.second.size());
    EXPECT_EQ(channels, 300);
    const ValueMap& mapsCompletion = replies.back().map();
    // The failed source counts as sent too: Panel, List and Broken make 3.
    EXPECT_EQ(handedCompletion.value(cp::kTotalProvidersSent), Value(3));
    EXPECT_EQ(handedCompletion.value(cp::kTotalProvidersSent), mapsCompletion.value(cp::kTotalProvidersSent));
    EXPECT_EQ(handedCompletion.value(cp::kChunkTransfer), mapsCompletion.value(cp::kChunkTransfer));
    // Equal sizes show that neither route adds or drops a key in its completion message.
    EXPECT_EQ(handedCompletion.size(), mapsCompletion.size());
}

}  // namespace
}  // namespace korvid
