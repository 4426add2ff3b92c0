/*
 * Exercises how a provider's settings are read from and written to JSON, and how an ordered
 * registry of them is saved, loaded, edited and logged. The first half feeds small JSON texts to
 * `fromJson` to fix defaults, strictness, source detection and equality. The second half builds
 * registries through `putProvider`, passes them through the encode and decode functions and
 * compares keys and records. Expected strings are compared exactly, so a change to key names, key
 * order or nesting in the stored form shows up here.
 */
#include "app/foundation/provider_details.h"

#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace korvid {
namespace {

// Fills the fields by position, in the order in which `toJson` writes them, so inserting or moving
// a member shifts these values. The last value turns `adultFilter` off, unlike the default of
// true, which lets the output tests tell a written flag from a default one.
ProviderDetails xtream(const QString& name)
{
    return ProviderDetails{name,
                           QStringLiteral("http://srv:8080"),
                           QStringLiteral("user"),
                           QStringLiteral("pw"),
                           {},
                           {},
                           true,
                           true,
                           true,
                           {},
                           true,
                           false};
}

TEST(ProviderDetailsTest, EmptyMapGivesDefaults)
{
    const ProviderDetails d = ProviderDetails::fromJson(Json::object());
    EXPECT_EQ(d, ProviderDetails{});
    EXPECT_TRUE(d.name.isEmpty() && d.url.isEmpty() && d.password.isEmpty() && d.hdhomerunId.isEmpty());
    EXPECT_FALSE(d.hls);
    EXPECT_TRUE(d.vodEnabled && d.enabled && d.epgEnabled && d.adultFilter);
}

// A null counts as absent for these keys: the three switches come back true, not false. The adult
// flag differs, as its table below shows.
TEST(ProviderDetailsTest, NullValuesTakeDefaults)
{
    const ProviderDetails d =
        ProviderDetails::fromJson(Json::parse(R"({"n":null,"m":null,"v":null,"e":null,"epg":null})"));
    EXPECT_TRUE(d.name.isEmpty());
    EXPECT_FALSE(d.hls);
    EXPECT_TRUE(d.vodEnabled && d.enabled && d.epgEnabled);
}

struct AdultFlagCase {
    const char* name;
    const char* json;
    bool expected;
};

class AdultFlagTest : public testing::TestWithParam<AdultFlagCase> {};

TEST_P(AdultFlagTest, ReadsLeniently)
{
    EXPECT_EQ(ProviderDetails::fromJson(Json::parse(GetParam().json)).adultFilter, GetParam().expected);
}

// Just a missing key gives the default of true. Text is compared without regard to case, so "TRUE"
// is true and "yes" is false; the number 1 and an explicit null also read as false, and none of
// these throws.
INSTANTIATE_TEST_SUITE_P(Cases, AdultFlagTest,
                         testing::Values(AdultFlagCase{"absent", "{}", true},
                                         AdultFlagCase{"boolFalse", R"({"af":false})", false},
                                         AdultFlagCase{"boolTrue", R"({"af":true})", true},
                                         AdultFlagCase{"textCapitals", R"({"af":"TRUE"})", true},
                                         AdultFlagCase{"textOther", R"({"af":"yes"})", false},
                                         AdultFlagCase{"numberOne", R"({"af":1})", false},
                                         AdultFlagCase{"explicitNull", R"({"af":null})", false}),
                         test::CaseName());

// Outside the adult flag the reader is strict: a number as name, a boolean as address or the text
// "true" for `v` throws instead of being converted. A top-level array is refused as well.
TEST(ProviderDetailsTest, WrongKindsFailTheRead)
{
    EXPECT_THROW(ProviderDetails::fromJson(Json::parse(R"({"n":5})")), TypeError);
    EXPECT_THROW(ProviderDetails::fromJson(Json::parse(R"({"url":true})")), TypeError);
    EXPECT_THROW(ProviderDetails::fromJson(Json::parse(R"({"v":"true"})")), TypeError);
    EXPECT_THROW(ProviderDetails::fromJson(Json::parse("[]")), TypeError);
}

struct SourceKindCase {
    const char* name;
    const char* json;
    bool xtream, m3u, hdhr;
};

class SourceKindTest : public testing::TestWithParam<SourceKindCase> {};

// The three getters are checked separately because they don't exclude one another, so code that
// branches on them has to choose an order.
TEST_P(SourceKindTest, GettersAreIndependentTests)
{
    const ProviderDetails d = ProviderDetails::fromJson(Json::parse(GetParam().json));
    EXPECT_EQ(d.isXtream(), GetParam().xtream);
    EXPECT_EQ(d.isM3uProvider(), GetParam().m3u);
    EXPECT_EQ(d.isHdHomeRun(), GetParam().hdhr);
}

// An address alone means Xtream, with or without `m`. Adding a playlist or tuner id to the address
// turns `isXtream` off, while a playlist together with a tuner id makes both of the other getters
// true.
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceKindTest,
    testing::Values(SourceKindCase{"xtream", R"({"url":"http://a"})", true, false, false},
                    SourceKindCase{"xtreamWithHls", R"({"url":"http://a","m":true})", true, false, false},
                    SourceKindCase{"urlAndPlaylist", R"({"url":"http://a","3":"http://p"})", false, true, false},
                    SourceKindCase{"urlAndTuner", R"({"url":"http://a","h":"1234ABCD"})", false, false, true},
                    SourceKindCase{"playlistAndTuner", R"({"3":"http://p","h":"X"})", false, true, true},
                    SourceKindCase{"nothing", "{}", false, false, false}),
    test::CaseName());

TEST(ProviderDetailsTest, EqualityIgnoresGuideAddressOnly)
{
    ProviderDetails a = xtream(QStringLiteral("A"));
    ProviderDetails b = a;
    // The guide address takes no part in equality, so neither `qHash` nor `std::hash` may include
    // it; otherwise equal records could land in different buckets.
    b.epgUrl = QStringLiteral("http://srv/xmltv.php");
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(std::hash<ProviderDetails>{}(a), std::hash<ProviderDetails>{}(b));
    ProviderDetails c = a;
    c.password = QStringLiteral("other");
    EXPECT_NE(a, c);
    ProviderDetails d = a;
    d.adultFilter = !d.adultFilter;
    EXPECT_NE(a, d);
    // Three records go in and two remain: `b` equals `a` despite its guide address, while `c`
    // differs by password.
    std::unordered_set<ProviderDetails> set{a, b, c};
    EXPECT_EQ(set.size(), 2u);
}

// Fields without a value are still written, as empty strings, so the output has the same keys
// whatever is set. The whole text is compared because order matters as well as content.
TEST(ProviderDetailsTest, ToJsonWritesTwelveKeysInOrder)
{
    const Json j = xtream(QStringLiteral("A")).toJson();
    EXPECT_EQ(
        j.dump(),
        R"({"n":"A","url":"http://srv:8080","u":"user","p":"pw","3":"","x":"","m":true,"v":true,"e":true,"h":"","epg":true,"af":false})");
}

TEST(ProviderRegistryTest, SavedAndLoadedKeepsOrderAndEqualRecords)
{
    ProviderRegistry registry;
    // The names are deliberately out of alphabetical order, so a container that sorted its keys
    // would fail the comparison below.
    for (const char* name : {"Zeta", "Alpha", "Mid"})
        putProvider(registry, xtream(QString::fromUtf8(name)));
    registry.find(QStringLiteral("Alpha"))->details.m3uUrl = QStringLiteral("http://lists/a.m3u");
    registry.find(QStringLiteral("Mid"))->details.epgUrl = QStringLiteral("http://guide/x.xml");

    const QString stored = encodeProviderRegistry(registry);
    const ProviderRegistry loaded = decodeProviderRegistry(stored);
    // This must hold before the loop, which dereferences the result of `find` for each name.
    ASSERT_EQ(loaded.keys(), registry.keys());
    for (const auto& [name, provider] : registry) {
        EXPECT_EQ(loaded.find(name)->details, provider.details);
        // Needs its own check, since the record comparison above ignores the guide address and
        // would pass even if it were lost.
        EXPECT_EQ(loaded.find(name)->details.epgUrl, provider.details.epgUrl);
    }
}

// Each provider is an object with the single key `providerDetail`, whose value is a string that
// itself holds JSON text. A reader therefore has to parse twice, and the inner quotes appear
// escaped in the stored text.
TEST(ProviderRegistryTest, StoredFormIsDoubleEncoded)
{
    ProviderRegistry registry;
    putProvider(registry, xtream(QStringLiteral("A")));
    const Json stored = Json::parse(utf8(encodeProviderRegistry(registry)));
    ASSERT_TRUE(stored.is_object());
    ASSERT_TRUE(stored["A"].is_object());
    ASSERT_EQ(stored["A"].size(), 1u);
    ASSERT_TRUE(stored["A"]["providerDetail"].is_string());
    const Json inner = Json::parse(stored["A"]["providerDetail"].get<std::string>());
    EXPECT_EQ(inner, xtream(QStringLiteral("A")).toJson());
    EXPECT_EQ(
        utf8(encodeProviderRegistry(registry)),
        R"({"A":{"providerDetail":"{\"n\":\"A\",\"url\":\"http://srv:8080\",\"u\":\"user\",\"p\":\"pw\",\"3\":\"\",\"x\":\"\",)"
        R"(\"m\":true,\"v\":true,\"e\":true,\"h\":\"\",\"epg\":true,\"af\":false}"}})");
}

// The exception tells what went wrong at either level: text that isn't JSON gives `FormatError`,
// and valid JSON of the wrong kind gives `TypeError`. A null string is no error and yields an
// empty registry.
TEST(ProviderRegistryTest, MalformedStoredFormsFail)
{
    EXPECT_TRUE(decodeProviderRegistry(QString()).empty());
    EXPECT_THROW(decodeProviderRegistry(QStringLiteral("{")), FormatError);
    EXPECT_THROW(decodeProviderRegistry(QStringLiteral("[]")), TypeError);
    EXPECT_THROW(decodeProviderRegistry(QStringLiteral(R"({"A":{"providerDetail":{}}})")), TypeError);
    EXPECT_THROW(decodeProviderRegistry(QStringLiteral(R"({"A":{"providerDetail":"[1]"}})")), TypeError);
    EXPECT_THROW(decodeProviderRegistry(QStringLiteral(R"({"A":{"providerDetail":"not json"}})")), FormatError);
}

TEST(ProviderRegistryTest, RenamingMovesToEndEditingKeepsPlace)
{
    ProviderRegistry registry;
    for (const char* name : {"A", "B", "C"})
        putProvider(registry, xtream(QString::fromUtf8(name)));

    ProviderDetails edited = registry.find(QStringLiteral("A"))->details;
    edited.password = QStringLiteral("new");
    // The third argument is the name the record had before the edit. Here it equals the current
    // name, so the record is replaced where it stands.
    putProvider(registry, edited, QStringLiteral("A"));
    EXPECT_EQ(registry.keys(), (std::vector<QString>{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(registry.find(QStringLiteral("A"))->details.password, QStringLiteral("new"));

    edited.name = QStringLiteral("A2");
    // The old name "A" differs from the new "A2", so the old entry goes and the new one is
    // appended, giving B, C, A2.
    putProvider(registry, edited, QStringLiteral("A"));
    EXPECT_EQ(registry.keys(), (std::vector<QString>{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A2")}));

    // Editing a registered record in place (as the web server does) keeps its place too.
    registry.find(QStringLiteral("B"))->details.enabled = false;
    EXPECT_EQ(registry.keys().front(), QStringLiteral("B"));
    EXPECT_FALSE(decodeProviderRegistry(encodeProviderRegistry(registry)).find(QStringLiteral("B"))->details.enabled);
}

TEST(ProviderRegistryTest, LogFormHasNoPasswordsNorPlaylistOrGuideAddresses)
{
    ProviderRegistry registry;
    ProviderDetails m3u{QStringLiteral("M"),
                        {},
                        {},
                        QStringLiteral("pw-secret"),
                        QStringLiteral("http://h/get.php?token=t"),
                        QStringLiteral("http://h/epg.xml"),
                        false,
                        true,
                        true,
                        {},
                        true,
                        true};
    putProvider(registry, m3u);
    putProvider(registry, xtream(QStringLiteral("X")));
    const QString log = providerRegistryForLog(registry);
    EXPECT_FALSE(log.contains(QStringLiteral("pw-secret")));
    // The log text keeps the nested encoding, so the key is searched for with its escaping
    // backslashes. The password key itself must be missing, not just its value.
    EXPECT_FALSE(log.contains(QStringLiteral("\\\"p\\\"")));
    EXPECT_FALSE(log.contains(QStringLiteral("get.php")));
    EXPECT_FALSE(log.contains(QStringLiteral("epg.xml")));
    // The playlist address is masked rather than dropped, so a reader of the log can still see
    // that the key exists. The server address of the other provider stays readable.
    EXPECT_TRUE(log.contains(QStringLiteral("\\\"3\\\":\\\"****\\\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("http://srv:8080")));
}

}  // namespace
}  // namespace korvid
