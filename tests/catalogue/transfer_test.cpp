// The client window's side of the catalogue hand-over, as the host's calls reach it: parts joined in index order,
// parts that never complete, a chunk with one bad channel, and a registry chunk that leaves the preferences alone.
#include "app/catalogue/catalogue_transfer.h"
#include "tests/catalogue/window_fixture.h"
#include "tests/support/case_names.h"

#include <QFile>

#include <flatbuffers/flexbuffers.h>

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

// Each test builds a fresh window and transfer, sends maps shaped like host calls through send()
// or part(), then checks the globals the transfer writes into. Category and channel chunks sent as
// JSON are checked as soon as the call returns, while the registry and FlexBuffer cases poll with
// waitUntil() first. The callbacks read the fixture's state when they are called, so a test can
// change the window's role after construction.
class TransferTest : public testing::Test {
protected:
    // The answer the host gets for one "providerDataReceived" call; a call of the wrong shape throws.
    glaze::Value send(glaze::ValueMap message)
    {
        return runTask(transfer.handleMethodCall({QStringLiteral("providerDataReceived"), std::move(message)}));
    }
    // A total of 1 sends isMultiPart as false, so the same helper covers whole chunks and split
    // ones.
    void part(const QString& type, const QByteArray& data, int index, int total)
    {
        send(glaze::ValueMap{{QStringLiteral("chunkType"), type},
                             {QStringLiteral("chunkData"), data},
                             {QStringLiteral("isMultiPart"), total > 1},
                             {QStringLiteral("partIndex"), index},
                             {QStringLiteral("totalParts"), total}});
    }
    Globals& globals() { return *window.globals; }

    bool master = false;
    CatalogueWindow<glaze::VirtualClock> window;
    // Declared after window because it is built from that window's globals and updates; members
    // are destroyed in reverse, so it also goes first. The first callback captures this and reads
    // master at each call, not a copy taken here.
    CatalogueTransfer transfer{*window.globals,
                               window.pipeline->updates,
                               {[this] { return master; }, [] { return std::int64_t{2}; },
                                [] {
                                    return std::function<void()>();
                                }}};
};

const char* const kCategories =
    R"({"catsCount":1,"cats":{"Panel":{"7":{"category_id":"7","category_name":"News","parent_id":0}}}})";

TEST_F(TransferTest, PartsArrivingOutOfOrderJoinInIndexOrder)
{
    const QByteArray chunk = kCategories;
    // Integer division leaves the remainder to the last part: the 95 bytes split into 31, 31 and
    // 33, since mid(62) runs to the end.
    const qsizetype third = chunk.size() / 3;
    part(QStringLiteral("categories"), chunk.mid(2 * third), 2, 3);
    part(QStringLiteral("categories"), chunk.left(third), 0, 3);
    // Parts 2 and 0 are in but 1 is missing, so nothing may be published yet. Joining in arrival
    // order would give broken JSON, so the lookups below succeed only if the index decides the
    // order.
    EXPECT_TRUE(globals().p.cats.empty());
    part(QStringLiteral("categories"), chunk.mid(third, third), 1, 3);
    ASSERT_NE(globals().p.cats.find(QStringLiteral("Panel")), nullptr);
    EXPECT_NE(globals().p.cats.find(QStringLiteral("Panel"))->find(QStringLiteral("7")), nullptr);
}

TEST_F(TransferTest, AnEmptyPartNeverCompletes)
{
    part(QStringLiteral("categories"), QByteArray(), 0, 2);
    part(QStringLiteral("categories"), QByteArray("{}"), 1, 2);
    EXPECT_TRUE(globals().p.cats.empty());
    // The empty categories alone would prove little, because a joined "{}" holds none either. The
    // entry still pending shows that the empty part 0 did not count as received.
    EXPECT_EQ(transfer.pendingParts().size(), 1u);
}

TEST_F(TransferTest, AChannelWithoutAnIdIsSkippedAndTheRestLoads)
{
    part(QStringLiteral("channels"),
         R"({"chansCount":1,"chans":{"Panel":{"7":[{"name":"One","stream_id":1},{"name":"Broken"},)"
         R"({"name":"Three","stream_id":3}]}}})",
         0, 1);
    const auto* categories = globals().p.chans.find(QStringLiteral("Panel"));
    ASSERT_NE(categories, nullptr);
    const auto* channels = categories->find(QStringLiteral("7"));
    ASSERT_NE(channels, nullptr);
    // The middle entry has no stream_id and is dropped without losing its neighbours, so "Three"
    // moves from position 2 to position 1.
    ASSERT_EQ(channels->size(), 2u);
    EXPECT_EQ((*channels)[1].name, QStringLiteral("Three"));
}

QByteArray flexRegistry()
{
    flexbuffers::Builder builder;
    builder.Map([&] {
        builder.Map("providers", [&] {
            builder.Map("Panel", [&] {
                builder.Map("provider_details", [&] {
                    builder.String("provider_name", "Panel");
                    builder.String("url", "http://p.example");
                    builder.String("username", "u");
                    builder.String("password", "secret");
                });
            });
        });
    });
    // The buffer can be read only after Finish(). The QByteArray below makes its own copy of the
    // bytes, so the result outlives the local builder.
    builder.Finish();
    const std::vector<uint8_t>& bytes = builder.GetBuffer();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

struct RegistryChunk {
    const char* name;
    QByteArray bytes;
    bool isFlatBuffer;
};

class ProviderDetailsTransfer : public TransferTest, public testing::WithParamInterface<RegistryChunk> {};

// The registry starts with "Own" and the chunk carries only "Panel", so a size of 1 afterwards
// shows replacement, where a merge would give 2.
TEST_P(ProviderDetailsTransfer, ReplaceTheRegistryAndLeaveThePreferencesFileAlone)
{
    Provider stored;
    stored.details.name = QStringLiteral("Own");
    globals().pds.insertOrAssign(QStringLiteral("Own"), stored);
    // Flushing before each read puts pending writes on disk, so the comparison covers what the
    // setup and the chunk really stored, not what was still queued.
    window.store->flush();
    QFile file(window.store->filePath());
    const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // Closed here because the same QFile is opened again below, and opening one that is already
    // open fails.
    file.close();
    send(glaze::ValueMap{{QStringLiteral("chunkType"), QStringLiteral("providerDetails")},
                         {QStringLiteral("chunkData"), GetParam().bytes},
                         {QStringLiteral("isFlatBuffer"), GetParam().isFlatBuffer}});
    ASSERT_TRUE(waitUntil([&] { return globals().pds.find(QStringLiteral("Panel")) != nullptr; }));
    EXPECT_EQ(globals().pds.size(), 1u);
    EXPECT_EQ(globals().pds.find(QStringLiteral("Panel"))->details.password, QStringLiteral("secret"));
    window.store->flush();
    const QByteArray after = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    EXPECT_EQ(after, before);
}

// Both cases describe the same "Panel" provider in different layouts. The JSON one holds the
// details as a string of escaped JSON with short keys, so it needs a second parse; the FlexBuffer
// one nests real maps with long keys under "providers".
INSTANTIATE_TEST_SUITE_P(
    Transfer, ProviderDetailsTransfer,
    testing::Values(
        RegistryChunk{
            "Json",
            R"({"Panel":{"providerDetail":"{\"n\":\"Panel\",\"url\":\"http://p.example\",\"u\":\"u\",\"p\":\"secret\"}"}})",
            false},
        RegistryChunk{"FlexBuffer", flexRegistry(), true}),
    CaseName());

TEST_F(TransferTest, AMasterWindowIgnoresChunks)
{
    // Set after the transfer was built, which works because the callback reads the member. The
    // chunk is the valid one from the joining test, so only the role can explain the empty
    // categories.
    master = true;
    EXPECT_NO_THROW(send(glaze::ValueMap{{QStringLiteral("chunkType"), QStringLiteral("categories")},
                                         {QStringLiteral("chunkData"), QByteArray(kCategories)}}));
    EXPECT_TRUE(globals().p.cats.empty());
}

TEST_F(TransferTest, AChunkOfTheWrongShapeIsAnsweredWithAnError)
{
    // partIndex is text where a number is expected; the exception passes through runTask() to the
    // caller.
    EXPECT_THROW(send(glaze::ValueMap{{QStringLiteral("partIndex"), QStringLiteral("x")}}), std::invalid_argument);
}

TEST_F(TransferTest, AFlexBufferChannelChunkFillsTheSourcesAllCategory)
{
    flexbuffers::Builder builder;
    builder.Map([&] {
        builder.Map("chans", [&] {
            // The channels sit in a vector directly under the source, with no category level,
            // which is why they are looked up under "all". The stream_id is written as the string
            // "42" and must come out as the number 42.
            builder.Vector("Panel", [&] {
                builder.Map([&] {
                    builder.String("name", "A");
                    builder.String("stream_id", "42");
                });
            });
        });
    });
    builder.Finish();
    const std::vector<uint8_t>& bytes = builder.GetBuffer();
    send(glaze::ValueMap{{QStringLiteral("chunkType"), QStringLiteral("channels")},
                         {QStringLiteral("chunkData"), QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                                  static_cast<qsizetype>(bytes.size()))},
                         {QStringLiteral("isFlatBuffer"), true}});
    ASSERT_TRUE(waitUntil([&] { return globals().p.chans.find(QStringLiteral("Panel")) != nullptr; }));
    const auto* all = globals().p.chans.find(QStringLiteral("Panel"))->find(QStringLiteral("all"));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->at(0).streamId, 42);
}

}  // namespace
}  // namespace korvid::test
