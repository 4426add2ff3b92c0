// Where a channel sits: the source is matched first, then the stream id; a disabled source holds nothing.
#include "app/sources/xstream.h"

#include <gtest/gtest.h>

namespace korvid {
namespace {

// Looks up channels in a small hand-made catalogue and checks the source, category and position
// that come back. The fixture registers two sources and gives each its categories and lists
// through add(). The lookup needs both halves: the registry decides whether a source may be used,
// the catalogue says what it holds. The tests then disable or remove a source, or add a list
// without a category, to see the lookup find nothing.
XChannel channel(qint64 id, const char* name)
{
    return XChannel{QString::fromUtf8(name), id, {}, {}, {}, 0, 0, {}};
}

class ChannelLocationTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"First", "Second"}) {
            ProviderDetails details;
            details.name = QString::fromUtf8(name);
            registry.insertOrAssign(details.name, Provider{details});
        }
        // Stream id 5 exists in both sources, with different channels behind it.
        add(QStringLiteral("First"), QStringLiteral("10"), {channel(1, "A"), channel(5, "First five")});
        add(QStringLiteral("Second"), QStringLiteral("20"), {channel(9, "B")});
        add(QStringLiteral("Second"), QStringLiteral("21"), {channel(7, "C"), channel(5, "Second five")});
        add(QStringLiteral("Second"), QStringLiteral("22"), {channel(5, "Second five again")});
    }

    void add(const QString& source, const QString& category, std::vector<XChannel> list)
    {
        // Category and list go in under the same id, because a list whose category is missing is
        // not searched.
        catalogue.cats[source].insertOrAssign(category, XCategory{category, category, 0, source});
        catalogue.chans[source].insertOrAssign(category, std::move(list));
    }

    ProviderRegistry registry;
    ProviderData catalogue;
};

TEST_F(ChannelLocationTest, MatchesTheSourceThenTheId)
{
    // Id 5 is second in category 21, hence index 1. Category 22 holds it too, but the earlier
    // category wins. The name x matches no channel, so the id alone decides.
    EXPECT_EQ(xstream::findChannelLocation(registry, catalogue, QStringLiteral("Second"), channel(5, "x")),
              (ChannelLocation{QStringLiteral("Second"), QStringLiteral("21"), 1}));
    EXPECT_EQ(xstream::findChannelLocation(registry, catalogue, QStringLiteral("First"), channel(5, "x")),
              (ChannelLocation{QStringLiteral("First"), QStringLiteral("10"), 1}));
}

TEST_F(ChannelLocationTest, NoneWhenTheSourceDoesNotHoldIt)
{
    EXPECT_FALSE(xstream::findChannelLocation(registry, catalogue, QStringLiteral("First"), channel(9, "B")));
    // A disabled source is never chosen, though its lists are still loaded.
    registry.find(QStringLiteral("Second"))->details.enabled = false;
    EXPECT_FALSE(xstream::findChannelLocation(registry, catalogue, QStringLiteral("Second"), channel(9, "B")));
    EXPECT_FALSE(xstream::findChannelLocation(registry, catalogue, QStringLiteral("Gone"), channel(1, "A")));
    // Only the registry entry goes; the lists of First stay in the catalogue and still must not be
    // found.
    registry.remove(QStringLiteral("First"));
    EXPECT_FALSE(xstream::findChannelLocation(registry, catalogue, QStringLiteral("First"), channel(1, "A")));
}

TEST_F(ChannelLocationTest, CategoryListWithoutCategoryIsNotSearched)
{
    catalogue.chans[QStringLiteral("First")].insertOrAssign(QStringLiteral("99"), {channel(42, "Orphan")});
    EXPECT_FALSE(xstream::findChannelLocation(registry, catalogue, QStringLiteral("First"), channel(42, "Orphan")));
}

}  // namespace
}  // namespace korvid
