// How index file names become playlists, and how the playlists are grouped, ordered and recommended.
#include "app/onboarding/free_streams_catalogue.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::onboarding::test {
namespace {

// Follows free playlists from an index file name to the finished catalogue. playlistFromFile turns
// a name into a label, country and languages, and buildFreeStreamsCatalogue groups the results
// into language sections whose order depends on the user's locale. playlistsOf and idsOf wrap both
// ends so that tests can state input and output as plain file names. The lookup tables are built
// on the first call and shared by the tests.
const FreeStreamsTables& tables()
{
    // Read-only after construction; one per test binary keeps the tests quick.
    static const FreeStreamsTables shared;
    return shared;
}

struct FileCase {
    const char* name;
    const char* file;
    const char* label;  // nullptr: no playlist
    const char* country;
    const char* languages;  // space-separated
};

class FreeStreamsFileNames : public testing::TestWithParam<FileCase> {};

TEST_P(FreeStreamsFileNames, GiveTheLabelCountryAndLanguages)
{
    const FileCase& row = GetParam();
    const auto playlist =
        playlistFromFile({QString::fromUtf8(row.file), QStringLiteral("http://127.0.0.1:9/x.m3u")}, tables());
    // A row without a label expects the name to be refused. Returning here keeps the checks below
    // from reading an empty optional.
    if (!row.label) {
        EXPECT_FALSE(playlist.has_value());
        return;
    }
    ASSERT_TRUE(playlist.has_value());
    EXPECT_EQ(playlist->label, QString::fromUtf8(row.label));
    EXPECT_EQ(playlist->countryCode, QString::fromUtf8(row.country));
    EXPECT_EQ(playlist->languages.join(u' '), QString::fromUtf8(row.languages));
    // The id is the file name exactly as listed, so "US_Pluto.M3U" keeps its capitals although its
    // country and label come out the same as for "us_pluto.m3u".
    EXPECT_EQ(playlist->id, QString::fromUtf8(row.file));
    EXPECT_EQ(playlist->providerDisplayName(), QStringLiteral("Free Streams - ") + playlist->label);
}

// The part before the first underscore is the country and the rest is the variant: "us_pluto.m3u"
// gives code US, "United States" and "Pluto TV", joined by a bullet. Further underscores split the
// variant, as in "Local • News". "uk" and "gb" share a country name but keep their own codes, a
// variant with only punctuation is dropped, and the unknown country "usa" is shown as its code in
// capitals with English as its language.
INSTANTIATE_TEST_SUITE_P(
    Table, FreeStreamsFileNames,
    testing::Values(FileCase{"Pluto", "us_pluto.m3u", "United States • Pluto TV", "US", "eng spa"},
                    FileCase{"LocalTv", "us_localtv.m3u", "United States • Local TV", "US", "eng spa"},
                    FileCase{"FoxTv", "us_foxtv.m3u", "United States • FOX TV", "US", "eng spa"},
                    FileCase{"Samsung", "fr_samsung.m3u", "France • Samsung TV Plus", "FR", "fra"},
                    FileCase{"TwoWords", "us_local_news.m3u", "United States • Local • News", "US", "eng spa"},
                    FileCase{"ThreeLetters", "usa_x.m3u", "USA • X", "USA", "eng"},
                    FileCase{"UpperCase", "US_Pluto.M3U", "United States • Pluto TV", "US", "eng spa"},
                    FileCase{"CountryOnly", "in.m3u", "India", "IN", "eng hin tam"},
                    FileCase{"GbIsTheUnitedKingdom", "gb.m3u", "United Kingdom", "GB", "eng"},
                    FileCase{"UkIsTheUnitedKingdom", "uk_bbc.m3u", "United Kingdom • BBC", "UK", "eng"},
                    FileCase{"PunctuationOnlyVariant", "de_!!.m3u", "Germany", "DE", "deu"},
                    FileCase{"StartsWithDigit", "1x.m3u", nullptr, "", ""},
                    FileCase{"StartsWithUnderscore", "_us.m3u", nullptr, "", ""},
                    FileCase{"NotAPlaylist", "us.txt", nullptr, "", ""}),
    korvid::test::CaseName());

struct WordCase {
    const char* name;
    const char* word;
    const char* shown;
};

class FreeStreamsVariantWords : public testing::TestWithParam<WordCase> {};

TEST_P(FreeStreamsVariantWords, AreShownInTheirDisplayForm)
{
    EXPECT_EQ(capitalizeVariant(QString::fromUtf8(GetParam().word)), QString::fromUtf8(GetParam().shown));
}

// An attached "tv" or "hd" becomes a separate word in capitals, so "sportshd" gives "Sports HD",
// but alone it stays one word. Known brands have fixed forms that win over this: "tubitv" is
// "Tubi" and not "Tubi TV". The three letters of "abc" are all capitalised, while "movies" gets
// only its first.
INSTANTIATE_TEST_SUITE_P(Table, FreeStreamsVariantWords,
                         testing::Values(WordCase{"TubiTv", "tubitv", "Tubi"}, WordCase{"NewsTv", "newstv", "News TV"},
                                         WordCase{"TvAlone", "tv", "TV"}, WordCase{"HdAlone", "hd", "HD"},
                                         WordCase{"SportsHd", "sportshd", "Sports HD"},
                                         WordCase{"Roku", "Roku", "The Roku Channel"},
                                         WordCase{"LongWord", "movies", "Movies"}, WordCase{"Short", "abc", "ABC"}),
                         korvid::test::CaseName());

// The lookup ignores case. A code the table lacks, such as "qqx", comes back in capitals, and an
// empty code becomes "Unknown", so a section has a heading either way.
TEST(FreeStreamsLanguages, NamesComeFromTheIsoTableWithFallbacks)
{
    EXPECT_EQ(tables().languageName(QStringLiteral("eng")), QStringLiteral("English"));
    EXPECT_EQ(tables().languageName(QStringLiteral("ENG")), QStringLiteral("English"));
    EXPECT_EQ(tables().languageName(QStringLiteral("aaa")), QStringLiteral("Ghotuo"));
    EXPECT_EQ(tables().languageName(QStringLiteral("fra")), QStringLiteral("French"));
    EXPECT_EQ(tables().languageName(QStringLiteral("qqx")), QStringLiteral("QQX"));
    EXPECT_EQ(tables().languageName(QString()), QStringLiteral("Unknown"));
}

struct LocaleCase {
    const char* name;
    LocaleCodes given;
    LocaleCodes platform;
    const char* recommended;  // space-separated codes
    const char* country;      // the result's country name, "" for none
};

class FreeStreamsLocales : public testing::TestWithParam<LocaleCase> {};

TEST_P(FreeStreamsLocales, GiveTheRecommendedLanguagesAndCountry)
{
    const LocaleCase& row = GetParam();
    // The platform's locale only fills in what the given one lacks: {de, none} with the platform's
    // {de, AT} resolves to Austria.
    const LocaleCodes resolved = resolveLocale(row.given, row.platform);
    EXPECT_EQ(recommendedLanguageCodes(resolved, tables()).join(u' '), QString::fromUtf8(row.recommended));
    // An empty playlist list is enough here, since the country is worked out from the locale
    // alone.
    const FreeStreamsResult result = buildFreeStreamsCatalogue({}, resolved, tables());
    EXPECT_EQ(result.country ? result.country->name : QString(), QString::fromUtf8(row.country));
}

// Recommendations come from the country's languages. French leads in Canada, yet Catalan stays
// behind Spanish in Spain. With no country on either side the United States is assumed, so a
// German speaker gets "eng spa". An unknown country such as QQ is not replaced: it gives English
// only and no country name.
INSTANTIATE_TEST_SUITE_P(
    Table, FreeStreamsLocales,
    testing::Values(
        LocaleCase{"EnglishUs", {QStringLiteral("en"), QStringLiteral("US")}, {}, "eng spa", "United States"},
        LocaleCase{"FrenchCanada", {QStringLiteral("fr"), QStringLiteral("CA")}, {}, "fra eng", "Canada"},
        LocaleCase{"CatalanSpain", {QStringLiteral("ca"), QStringLiteral("ES")}, {}, "spa cat eus glg", "Spain"},
        LocaleCase{"EnglishGb", {QStringLiteral("en"), QStringLiteral("GB")}, {}, "eng", "United Kingdom"},
        LocaleCase{"PlatformCountry",
                   {QStringLiteral("de"), {}},
                   {QStringLiteral("de"), QStringLiteral("AT")},
                   "deu",
                   "Austria"},
        LocaleCase{"NoCountryAnywhere", {QStringLiteral("de"), {}}, {}, "eng spa", "United States"},
        LocaleCase{"UnknownCountry", {QStringLiteral("xx"), QStringLiteral("QQ")}, {}, "eng", ""}),
    korvid::test::CaseName());

// Names that are not playlists are skipped without a failure, so the result can be shorter than
// the input. The input order is kept, which matters where equal labels fall back on it.
std::vector<FreeStreamsPlaylist> playlistsOf(const QStringList& files)
{
    std::vector<FreeStreamsPlaylist> playlists;
    for (const QString& file : files) {
        if (auto playlist = playlistFromFile({file, QStringLiteral("http://127.0.0.1:9/") + file}, tables()))
            playlists.push_back(*playlist);
    }
    return playlists;
}

QStringList idsOf(const std::vector<PlaylistView>& views)
{
    QStringList ids;
    for (const PlaylistView& view : views)
        ids.append(view.playlist->id);
    return ids;
}

// The files are listed out of order on purpose, so that a catalogue which merely kept the listing
// would fail.
TEST(FreeStreamsOrder, TheUsersCountryLeadsThenThePriorityRowThenAFixedHashOrder)
{
    const auto playlists = playlistsOf({QStringLiteral("ie.m3u"), QStringLiteral("za.m3u"),
                                        QStringLiteral("us_pluto.m3u"), QStringLiteral("uk.m3u"),
                                        QStringLiteral("us.m3u"), QStringLiteral("ng.m3u"), QStringLiteral("gb.m3u")});
    // A user in Ireland: Ireland first, then the English row (US, GB and UK in GB's place), then the rest.
    FreeStreamsResult irish =
        buildFreeStreamsCatalogue(playlists, {QStringLiteral("en"), QStringLiteral("IE")}, tables());
    // Stops the test before front() is called on an empty vector, which would be undefined
    // behaviour.
    ASSERT_FALSE(irish.sections.empty());
    EXPECT_EQ(irish.sections.front().code, QStringLiteral("eng"));
    const QStringList english = idsOf(irish.sections.front().playlists);
    // Within one country the label decides: "us_pluto.m3u" is listed before "us.m3u", but "United
    // States" sorts ahead of "United States • Pluto TV".
    EXPECT_EQ(english.mid(0, 5),
              (QStringList{QStringLiteral("ie.m3u"), QStringLiteral("us.m3u"), QStringLiteral("us_pluto.m3u"),
                           QStringLiteral("uk.m3u"), QStringLiteral("gb.m3u")}));
    // Outside the row the order follows the fixed hash of the country name, so it is the same in every process.
    const bool nigeriaFirst =
        stableTextHash(QStringLiteral("Nigeria")) < stableTextHash(QStringLiteral("South Africa"));
    // The expected order is computed with the same hash, so this checks that the hash is used as
    // the sort key; the hash values themselves are pinned in the next test.
    EXPECT_EQ(english.mid(5), nigeriaFirst ? (QStringList{QStringLiteral("ng.m3u"), QStringLiteral("za.m3u")})
                                           : (QStringList{QStringLiteral("za.m3u"), QStringLiteral("ng.m3u")}));

    // A user in GB: both United Kingdom playlists lead (equal labels keep the listing's order).
    FreeStreamsResult british =
        buildFreeStreamsCatalogue(playlists, {QStringLiteral("en"), QStringLiteral("GB")}, tables());
    // Only the first two entries are compared, because the other English playlists follow them.
    // "uk.m3u" leads since it is listed before "gb.m3u" and both have the label "United Kingdom".
    EXPECT_EQ(idsOf(british.recommended).mid(0, 2), (QStringList{QStringLiteral("uk.m3u"), QStringLiteral("gb.m3u")}));
}

// For ASCII text each UTF-16 unit has the value of its byte, so the usual 32-bit FNV-1a results
// apply, and an empty string gives the starting value unchanged. A different hash would reorder
// the playlists outside the priority row.
TEST(FreeStreamsOrder, TheTextHashIsFnv1aOverUtf16UnitsWithoutOverflow)
{
    EXPECT_EQ(stableTextHash(QString()), 2166136261U);
    EXPECT_EQ(stableTextHash(QStringLiteral("a")), 0xe40c292cU);
    EXPECT_EQ(stableTextHash(QStringLiteral("foobar")), 0xbf9cf968U);
}

// A playlist joins the section of each of its languages: "us.m3u" has eng and spa and so feeds
// both English and Spanish. The recommended list walks the recommended sections in order and takes
// each playlist once, which is why Canada appears under French and is not repeated under English.
TEST(FreeStreamsGrouping, SectionsFollowTheRecommendedLanguagesThenNamesAndListPlaylistsOnce)
{
    const auto playlists = playlistsOf({QStringLiteral("ch.m3u"), QStringLiteral("us.m3u"), QStringLiteral("jp.m3u"),
                                        QStringLiteral("ca.m3u"), QStringLiteral("be.m3u")});
    const FreeStreamsResult result =
        buildFreeStreamsCatalogue(playlists, {QStringLiteral("fr"), QStringLiteral("CA")}, tables());
    QStringList sections;
    for (const LanguageSection& section : result.sections)
        sections.append(section.name);
    // fra, eng recommended; then by name: Dutch, German, Italian, Japanese, Spanish.
    EXPECT_EQ(sections, (QStringList{QStringLiteral("French"), QStringLiteral("English"), QStringLiteral("Dutch"),
                                     QStringLiteral("German"), QStringLiteral("Italian"), QStringLiteral("Japanese"),
                                     QStringLiteral("Spanish")}));
    // French: Canada (the user's), then France's row: BE, CH. English: Canada listed once already, then US.
    EXPECT_EQ(idsOf(result.recommended), (QStringList{QStringLiteral("ca.m3u"), QStringLiteral("be.m3u"),
                                                      QStringLiteral("ch.m3u"), QStringLiteral("us.m3u")}));
    // The entry carries the language of the section it was taken from, so "us.m3u", which enters
    // through English, is tagged "eng".
    EXPECT_EQ(result.recommended.back().languageCode, QStringLiteral("eng"));
    EXPECT_EQ(result.recommendedLanguages, (QStringList{QStringLiteral("French"), QStringLiteral("English")}));
}

// A user in the United States is recommended eng and spa, but the only playlist is German. The
// catalogue then holds just the "deu" section, with no empty ones for the recommended languages,
// and the recommended list is empty.
TEST(FreeStreamsGrouping, ARecommendedLanguageWithoutPlaylistsHasNoSection)
{
    const FreeStreamsResult result = buildFreeStreamsCatalogue(playlistsOf({QStringLiteral("de.m3u")}),
                                                               {QStringLiteral("en"), QStringLiteral("US")}, tables());
    ASSERT_EQ(result.sections.size(), 1U);
    EXPECT_EQ(result.sections.front().code, QStringLiteral("deu"));
    EXPECT_TRUE(result.recommended.empty());
}

}  // namespace
}  // namespace korvid::onboarding::test
