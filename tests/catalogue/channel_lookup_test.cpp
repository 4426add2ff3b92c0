// The channel lookup by source and stream id over a small catalogue of four registered sources (the second disabled,
// the third still loading, the fourth numbering its channels as the first does) and one source the registry does
// not hold.
#include "app/catalogue/channel_lookup.h"
#include "app/foundation/globals.h"
#include "tests/foundation/prefs_window.h"
#include "tests/support/case_names.h"

#include <string>

namespace {

using korvid::XChannel;

// One question to the lookup and its answer. The id is text, as the lookup takes it, while the
// channels store theirs as numbers.
struct LookupCase {
    std::string name;
    QString source;
    QString streamId;
    // Where the answer lies ("source/category/channel name"), empty for none.
    QString expected;
};

class ChannelLookup : public korvid::test::PrefsWindowTest, public testing::WithParamInterface<LookupCase> {
protected:
    void SetUp() override
    {
        for (const QString& name :
             {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma"), QStringLiteral("Delta")}) {
            korvid::ProviderDetails details;
            details.name = name;
            // Beta alone is disabled, though its channels are filled in below like those of the
            // others.
            details.enabled = name != u"Beta";
            globals->pds.insertOrAssign(name, korvid::Provider{details});
        }
        // The ids overlap on purpose: 30 stands in both of Alpha's categories, and 10 and 12 come
        // back in Delta. A lookup that ignored the source or the category order would give a
        // channel with another name.
        addCategory(QStringLiteral("Alpha"), QStringLiteral("1"), {{10, "A-Ten"}, {30, "A-Thirty-first"}});
        addCategory(QStringLiteral("Alpha"), QStringLiteral("2"), {{12, "A-Twelve"}, {30, "A-Thirty-second"}});
        // A category whose channels have not arrived.
        globals->p.cats[QStringLiteral("Alpha")][QStringLiteral("3")];
        // Id 40 exists nowhere else, so finding it could only mean that the disabled source was
        // searched.
        addCategory(QStringLiteral("Beta"), QStringLiteral("5"), {{40, "B-Forty"}, {12, "B-Twelve"}});
        // A source whose categories are known but whose channels are not.
        globals->p.cats[QStringLiteral("Gamma")][QStringLiteral("9")];
        addCategory(QStringLiteral("Delta"), QStringLiteral("1"), {{10, "D-Ten"}, {12, "D-Twelve"}});
        // Present in the catalogue but not added to the registry, which separates having channels
        // from being a known source.
        addCategory(QStringLiteral("Orphan"), QStringLiteral("7"), {{77, "O-Seventy-seven"}});
    }

    // Fills the category table and the channel table together, as a loaded category has both. The
    // two that are still loading get only the first, so the lookup must cope with a source or
    // category that has no channel list.
    void addCategory(const QString& source, const QString& category, std::vector<std::pair<qint64, const char*>> list)
    {
        globals->p.cats[source][category].categoryId = category;
        std::vector<XChannel>& channels = globals->p.chans[source][category];
        for (const auto& [id, name] : list) {
            XChannel channel;
            channel.streamId = id;
            channel.name = QString::fromLatin1(name);
            channel.categoryId = category;
            channels.push_back(channel);
        }
    }
};

TEST_P(ChannelLookup, Finds)
{
    const LookupCase& c = GetParam();
    // The source being played does not steer the lookup.
    globals->currentProviderName = QStringLiteral("Alpha");
    const auto found = korvid::getChannelFromStreamId(*globals, c.source, c.streamId);
    // Source, category and channel name go into one text, so a mistake in any of them shows.
    // Finding nothing gives an empty text, which equals the empty expectation.
    const QString where =
        found ? QStringLiteral("%1/%2/%3").arg(found->providerName, found->categoryId, found->channel.name) : QString();
    EXPECT_EQ(where, c.expected);
}

// The spellings "012", " 12", "12 " and "+12" would all pass a lenient conversion to the number
// 12, which Alpha does hold, so these cases demand the exact digits. Id 30 asked of Delta finds
// nothing although Alpha has it: there is no falling back to another source. For Alpha, 30 gives
// the channel of category 1, which was added before category 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChannelLookup,
    testing::Values(LookupCase{"TheNamedSourcesChannel", QStringLiteral("Delta"), QStringLiteral("12"),
                               QStringLiteral("Delta/1/D-Twelve")},
                    LookupCase{"TheSameIdInTheFirstSource", QStringLiteral("Alpha"), QStringLiteral("12"),
                               QStringLiteral("Alpha/2/A-Twelve")},
                    LookupCase{"NotInTheNamedSourceIsNothing", QStringLiteral("Delta"), QStringLiteral("30"), {}},
                    LookupCase{"ADisabledSourceIsNotSearched", QStringLiteral("Beta"), QStringLiteral("40"), {}},
                    LookupCase{"TheFirstCategoryInItsOrderWins", QStringLiteral("Alpha"), QStringLiteral("30"),
                               QStringLiteral("Alpha/1/A-Thirty-first")},
                    LookupCase{"WithoutASourceNothing", {}, QStringLiteral("12"), {}},
                    LookupCase{"ALeadingZeroMatchesNothing", QStringLiteral("Alpha"), QStringLiteral("012"), {}},
                    LookupCase{"ALeadingBlankMatchesNothing", QStringLiteral("Alpha"), QStringLiteral(" 12"), {}},
                    LookupCase{"ATrailingBlankMatchesNothing", QStringLiteral("Alpha"), QStringLiteral("12 "), {}},
                    LookupCase{"APlusSignMatchesNothing", QStringLiteral("Alpha"), QStringLiteral("+12"), {}},
                    LookupCase{"AnEmptyIdMatchesNothing", QStringLiteral("Alpha"), {}, {}},
                    LookupCase{"AnUnknownIdMatchesNothing", QStringLiteral("Gamma"), QStringLiteral("99"), {}},
                    LookupCase{
                        "ASourceOutsideTheRegistryIsNotSearched", QStringLiteral("Orphan"), QStringLiteral("77"), {}}),
    korvid::test::CaseName());

}  // namespace
