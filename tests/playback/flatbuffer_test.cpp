// FlexBuffer chunks built with the FlexBuffers builder: number fields read from texts, and one bad element empties
// the whole result.
#include "app/playback/flatbuffer_utils.h"

#include <flatbuffers/flexbuffers.h>

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

// Builds small catalogues in memory, turns them into byte arrays here and decodes them through
// FlatBufferUtils. The nesting is cats by source and category id, and chans by source with a list
// of channels. The tests separate a bad value, which costs one field, from a bad element, which
// costs the whole catalogue.
QByteArray finished(flexbuffers::Builder& builder)
{
    // The builder hands out its buffer only once it is finished, so this comes before GetBuffer.
    builder.Finish();
    const std::vector<uint8_t>& bytes = builder.GetBuffer();
    // This constructor copies the bytes, so the result outlives the builder that owns the buffer.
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
                    builder.String("stream_id", "42");
                });
                builder.Map([&] {
                    builder.String("name", "B");
                    // Text that is not wholly a number reads as 0, and the channel itself stays in
                    // the list.
                    builder.String("stream_id", "x42");
                    // This number is stored as an integer rather than text, and it must survive
                    // next to the unreadable stream_id.
                    builder.Int("tv_archive", 1);
                });
            });
        });
    });
    const playback::XStreamData data = playback::FlatBufferUtils::decodeXStreamData(finished(builder));
    const auto* channels = data.chans.find(QStringLiteral("Panel"));
    ASSERT_NE(channels, nullptr);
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
                // An integer stands where a channel map is expected. The valid channel before it
                // and the valid category above are dropped along with it.
                builder.Int(5);
            });
        });
    });
    const playback::XStreamData data = playback::FlatBufferUtils::decodeXStreamData(finished(builder));
    EXPECT_TRUE(data.cats.empty());
    EXPECT_TRUE(data.chans.empty());
    EXPECT_TRUE(data.vodStreams.empty());
    EXPECT_TRUE(data.seriesStreams.empty());
}

TEST(FlexBufferCatalogue, BytesThatAreNoFlexBufferGiveNothing)
{
    EXPECT_TRUE(playback::FlatBufferUtils::decodeFlexSingleRoot(QByteArray("\x01\x02\x03\x04", 4)).empty());
    EXPECT_TRUE(playback::FlatBufferUtils::decodeXStreamData(QByteArray()).chans.empty());
}

}  // namespace
}  // namespace korvid::test
