// FlexBuffer chunks built with the FlexBuffers builder: number fields read from texts, one bad element empties the
// whole result, and source registry entries become source records with the record's own defaults.
#include "app/catalogue/flatbuffer_utils.h"
#include "tests/support/case_names.h"

#include <flatbuffers/flexbuffers.h>

#include <gtest/gtest.h>

#include <functional>

namespace korvid::test {
namespace {

// Builds FlexBuffer chunks in memory with the library's builder and checks what the catalogue and
// registry decoders make of them. Nested callbacks write the maps and vectors; this function then
// closes the buffer and copies its bytes, so the result does not depend on the builder. It has to
// be called once per builder, after the root value is complete. The registry tests share a helper
// that wraps their entries in the root map, and the malformed chunks are made by small functions
// whose bytes become the cases of one parameterised test.
QByteArray finished(flexbuffers::Builder& builder)
{
    builder.Finish();
    const std::vector<uint8_t>& bytes = builder.GetBuffer();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

TEST(FlexBufferCatalogue, NumberFieldsAreReadFromTheirText)
{
    flexbuffers::Builder builder;
    builder.Map([&] {
        builder.Map("cats", [&] {
            builder.Map("Panel", [&] {
                builder.Map("7", [&] {
                    builder.String("category_id", "7");
                    builder.String("category_name", "News");
                    builder.String("parent_id", "3");
                });
            });
        });
        builder.Map("chans", [&] {
            builder.Vector("Panel", [&] {
                builder.Map([&] {
                    builder.String("name", "A");
                    // "42" is read as the number 42, while "x42" on the second channel is no
                    // number and gives 0. Such a text does not count as a bad element: the channel
                    // is kept with its other fields.
                    builder.String("stream_id", "42");
                });
                builder.Map([&] {
                    builder.String("name", "B");
                    builder.String("stream_id", "x42");
                    // Written as a real integer, so the test covers both forms a number field may
                    // arrive in.
                    builder.Int("tv_archive", 1);
                });
            });
        });
    });
    const XStreamData data = FlatBufferUtils::decodeXStreamData(finished(builder));
    const auto* channels = data.chans.find(QStringLiteral("Panel"));
    ASSERT_NE(channels, nullptr);
    // Stops the test before the two elements are indexed.
    ASSERT_EQ(channels->size(), 2u);
    EXPECT_EQ((*channels)[0].streamId, 42);
    EXPECT_EQ((*channels)[1].streamId, 0);
    EXPECT_EQ((*channels)[1].tvArchive, 1);
    const XCategory* category = data.cats.find(QStringLiteral("Panel"))->find(QStringLiteral("7"));
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(category->parentId, 3);
}

TEST(FlexBufferCatalogue, OneBadElementEmptiesAllFourMaps)
{
    flexbuffers::Builder builder;
    builder.Map([&] {
        builder.Map("cats", [&] {
            builder.Map("Panel", [&] { builder.Map("7", [&] { builder.String("category_id", "7"); }); });
        });
        builder.Map("chans", [&] {
            builder.Vector("Panel", [&] {
                builder.Map([&] { builder.String("name", "A"); });
                // The number stands where a channel map is expected. It discards the valid channel
                // before it and the valid category in the other map, unlike the JSON reply
                // decoder, which drops only the failing channel.
                builder.Int(5);
            });
        });
    });
    const XStreamData data = FlatBufferUtils::decodeXStreamData(finished(builder));
    EXPECT_TRUE(data.cats.empty());
    EXPECT_TRUE(data.chans.empty());
    EXPECT_TRUE(data.vodStreams.empty());
    EXPECT_TRUE(data.seriesStreams.empty());
}

TEST(FlexBufferCatalogue, BytesThatAreNoFlexBufferGiveNothing)
{
    // The length is given explicitly, so exactly these four bytes are passed on, without the
    // literal's closing zero.
    EXPECT_TRUE(FlatBufferUtils::decodeFlexSingleRoot(QByteArray("\x01\x02\x03\x04", 4)).empty());
    // No bytes at all is the other edge: there is no root to read, and the result is empty as
    // well.
    EXPECT_TRUE(FlatBufferUtils::decodeXStreamData(QByteArray()).chans.empty());
}

// A root map {"providers": {...}} whose entries `fill` writes.
QByteArray providersChunk(const std::function<void(flexbuffers::Builder&)>& fill)
{
    flexbuffers::Builder builder;
    // `fill` runs while the inner map is open, so whatever it writes becomes an entry of
    // "providers". It must write keyed values only, as a FlexBuffer map needs a key for each.
    builder.Map([&] { builder.Map("providers", [&] { fill(builder); }); });
    return finished(builder);
}

TEST(FlexBufferRegistry, EntriesBecomeSourcesWithTheRecordsDefaults)
{
    const ProviderRegistry registry = FlatBufferUtils::decodeProviderData(providersChunk([](auto& b) {
        b.Map("Zeta", [&] {
            b.Map("provider_details", [&] {
                b.String("provider_name", "Zeta");
                b.String("url", "http://zeta.example");
            });
        });
        // An entry without provider_details is skipped and does no harm to the others, hence two
        // sources out of three entries.
        b.Map("NoDetails", [&] { b.String("other", "x"); });
        b.Map("Alpha", [&] {
            b.Map("provider_details", [&] {
                b.String("provider_name", "Alpha");
                b.String("m3u_url", "http://alpha.example/list.m3u");
                // A number in a text field is converted, so the user name becomes "42".
                b.Int("username", 42);
                // The three flags are set to the opposite of the defaults that Zeta shows below,
                // so a decoder that ignored them would fail.
                b.Bool("is_m3u8", true);
                b.Bool("is_vod_enabled", false);
                b.Bool("enabled", false);
                b.String("homerun_device_id", "1234ABCD");
            });
        });
    }));
    ASSERT_EQ(registry.size(), 2u);
    EXPECT_EQ(registry.begin()->first, QStringLiteral("Alpha")) << "a FlexBuffer map stores its keys sorted";
    const ProviderDetails& zeta = registry.find(QStringLiteral("Zeta"))->details;
    EXPECT_EQ(zeta.url, QStringLiteral("http://zeta.example"));
    // Zeta sends no flags, so these five values are the record's defaults: HLS is off, the other
    // four are on.
    EXPECT_FALSE(zeta.hls);
    EXPECT_TRUE(zeta.vodEnabled);
    EXPECT_TRUE(zeta.enabled);
    EXPECT_TRUE(zeta.epgEnabled);
    EXPECT_TRUE(zeta.adultFilter);
    const ProviderDetails& alpha = registry.find(QStringLiteral("Alpha"))->details;
    EXPECT_EQ(alpha.m3uUrl, QStringLiteral("http://alpha.example/list.m3u"));
    EXPECT_EQ(alpha.username, QStringLiteral("42"));
    EXPECT_TRUE(alpha.hls);
    EXPECT_FALSE(alpha.vodEnabled);
    EXPECT_FALSE(alpha.enabled);
    // The key in the chunk and the member of the record have different names; this checks that the
    // one is read into the other.
    EXPECT_EQ(alpha.hdhomerunId, QStringLiteral("1234ABCD"));
}

// One malformed chunk. The bytes are complete when the case is created, so the test itself only
// decodes them.
struct BadRegistryCase {
    const char* name;
    QByteArray bytes;
};

class FlexBufferBadRegistry : public testing::TestWithParam<BadRegistryCase> {};

TEST_P(FlexBufferBadRegistry, GivesAnEmptyRegistry)
{
    EXPECT_TRUE(FlatBufferUtils::decodeProviderData(GetParam().bytes).empty());
}

QByteArray vectorRoot()
{
    flexbuffers::Builder builder;
    // The word "providers" is present, but as an element of a vector and not as a key, so the root
    // cannot be searched for it.
    builder.Vector([&] { builder.String("providers"); });
    return finished(builder);
}

QByteArray providersNotAMap()
{
    flexbuffers::Builder builder;
    // Here the key is right and its value has the wrong type: a vector holding a number where a
    // map of entries is expected.
    builder.Map([&] { builder.Vector("providers", [&] { builder.Int(1); }); });
    return finished(builder);
}

// One good source next to a bad one: nothing of the chunk is kept.
QByteArray oneBadSource(const std::function<void(flexbuffers::Builder&)>& bad)
{
    return providersChunk([&](auto& b) {
        b.Map("Good", [&] { b.Map("provider_details", [&] { b.String("provider_name", "Good"); }); });
        // `bad` writes the whole content of the second entry, so each case chooses its own fault
        // while "Good" stays the same.
        b.Map("Bad", [&] { bad(b); });
    });
}

INSTANTIATE_TEST_SUITE_P(Registry, FlexBufferBadRegistry,
                         testing::Values(BadRegistryCase{"RootIsAVector", vectorRoot()},
                                         BadRegistryCase{"ProvidersIsNotAMap", providersNotAMap()},
                                         BadRegistryCase{"DetailsAreNotAMap", oneBadSource([](auto& b) {
                                                             // The details are present but are a text. This
                                                             // empties the registry, whereas an entry with no
                                                             // details at all is merely skipped.
                                                             b.String("provider_details", "n");
                                                         })},
                                         BadRegistryCase{"AFlagIsAText", oneBadSource([](auto& b) {
                                                             // Flags are not converted from text: "yes" counts as
                                                             // an error, although a number in a text field such
                                                             // as username is accepted.
                                                             b.Map("provider_details",
                                                                   [&] { b.String("is_m3u8", "yes"); });
                                                         })},
                                         BadRegistryCase{"NotAFlexBuffer", QByteArray("\x01\x02\x03\x04", 4)}),
                         CaseName());

}  // namespace
}  // namespace korvid::test
