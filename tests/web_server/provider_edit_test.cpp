// Sources created, changed, deleted and refreshed from a signed-in page: the defaults and refusals, what a page may
// send back of a password it never saw, a failed save that leaves the registry as it was, and what a deletion
// clears.
#include "app/filters/hidden_filters.h"
#include "tests/support/case_names.h"
#include "tests/web_server/web_server_fixture.h"

namespace korvid::test {
namespace {

// Starts each test with one source whose password is already in the store, and with a refresh that
// notes the name it was given and loads nothing.
class SourceEditFixture : public WebServerFixture {
protected:
    void SetUp() override
    {
        ProviderDetails details;
        details.name = QStringLiteral("S");
        details.url = QStringLiteral("http://panel.example:8080");
        details.username = QStringLiteral("user");
        details.password = QStringLiteral("secret-pass");
        putProvider(globals.pds, details);
        globals.refreshCredentialMask();
        // Saved before the server starts, so the store and the registry agree when a test begins.
        // If it fails, the test's body does not run.
        ASSERT_TRUE(globals.saveProviderDetails());
        web::WindowSources sources;
        sources.refresh = [this](const QString& name) {
            refreshed.append(name);
        };
        server.setSources(std::move(sources));
        startServer();
    }

    // Names come in the registry's own order, and the tests compare them as lists, so order
    // counts: a new source is expected after S.
    [[nodiscard]] QStringList sourceNames() const
    {
        QStringList names;
        for (const auto& [name, provider] : globals.pds)
            names.append(name);
        return names;
    }

    QStringList refreshed;
};

// The body is a std::string, unlike in the other case types, because one row builds its long name
// at run time.
struct CreateCase {
    const char* name;
    std::string body;
    int status;
    const char* error;
};

class CreateSource : public SourceEditFixture, public testing::WithParamInterface<CreateCase> {};

TEST_P(CreateSource, AddsWithDefaultsOrRefusesAndChangesNothing)
{
    const CreateCase& row = GetParam();
    const RawAnswer answer = signedIn("POST", "/api/providers", row.body);
    EXPECT_EQ(answer.status, row.status) << answer.body;
    EXPECT_EQ(answer.json().value("error", ""), row.error);
    // A refusal has nothing more to check than that S is still the only source; the rest is for
    // the created one.
    if (row.status != 201) {
        EXPECT_EQ(sourceNames(), QStringList{QStringLiteral("S")});
        return;
    }
    EXPECT_EQ(sourceNames(), (QStringList{QStringLiteral("S"), QStringLiteral("New")}));
    const ProviderDetails& stored = globals.pds.find(QStringLiteral("New"))->details;
    // The request left these fields out, so they show the defaults: no further addresses, HLS off,
    // and the four switches on.
    EXPECT_TRUE(stored.m3uUrl.isEmpty() && stored.epgUrl.isEmpty() && stored.hdhomerunId.isEmpty());
    EXPECT_FALSE(stored.hls);
    EXPECT_TRUE(stored.vodEnabled && stored.enabled && stored.epgEnabled && stored.adultFilter);
    // The source's name and this password belong to the one row that expects 201; another such row
    // has to use the same two or bring its own expectations.
    EXPECT_EQ(stored.password, QStringLiteral("pw-123"));
    const Json record = answer.json()["provider"];
    // The answer tells that a password is set but does not carry it, not even to the page that has
    // just sent it.
    EXPECT_FALSE(record.contains("p"));
    EXPECT_TRUE(record.value("hasPassword", false));
    EXPECT_NE(globals.p.cats.find(QStringLiteral("New")), nullptr) << "the new source's catalogue part is empty";
    // Shows that the new source reached the preferences and not just the registry in memory.
    EXPECT_TRUE(prefs.getString(QStringLiteral("providerDetails")).contains(QStringLiteral("New")));
}

// The control character is a JSON escape in a raw string, so it becomes a real character when the
// body is parsed. The long name has 201 characters, one over the limit. The row with a wrong flag
// has a valid name, which shows that one bad field refuses the whole request.
INSTANTIATE_TEST_SUITE_P(
    Sources, CreateSource,
    testing::Values(
        CreateCase{"NameAndAccountOnly", R"({"n":"New","url":"http://panel.example","u":"me","p":"pw-123"})", 201, ""},
        CreateCase{"Duplicate", R"({"n":"S"})", 400, "Provider already exists"},
        CreateCase{"EmptyName", R"({"n":""})", 400, "Provider name is required"},
        CreateCase{"NoName", R"({"u":"me"})", 400, "Provider name is required"},
        CreateCase{"NameNotText", R"({"n":5})", 400, "Invalid request"},
        CreateCase{"ControlCharacterInName", R"({"n":"a\u0001b"})", 400, "Invalid request"},
        CreateCase{"NameOver200Characters", R"({"n":")" + std::string(201, 'x') + R"("})", 400, "Invalid request"},
        CreateCase{"FlagNotBoolean", R"({"n":"New","v":"yes"})", 400, "Invalid request"},
        CreateCase{"NotAnObject", R"(["New"])", 400, "Invalid request"}),
    CaseName());

// The last field is the password that must be stored after the update, not the one sent.
struct PasswordCase {
    const char* name;
    const char* body;
    const char* password;
};

class UpdatePassword : public SourceEditFixture, public testing::WithParamInterface<PasswordCase> {};

TEST_P(UpdatePassword, KeepsWhatThePageNeverSaw)
{
    const RawAnswer answer = signedIn("PUT", "/api/providers/S", GetParam().body);
    ASSERT_EQ(answer.status, 200) << answer.body;
    const ProviderDetails& stored = globals.pds.find(QStringLiteral("S"))->details;
    EXPECT_EQ(stored.password.toStdString(), GetParam().password);
    // Holds for all rows, including the one that sends the address with its host masked: that text
    // must not replace the real address.
    EXPECT_EQ(stored.url, QStringLiteral("http://panel.example:8080"));
    // Whatever was changed, the answer may not contain the password the source had at the start.
    EXPECT_EQ(answer.body.find("secret-pass"), std::string::npos);
}

// A password that is left out, null or the mask keeps the stored one. Empty text is a real value
// and clears it, and any other text replaces it. The new name is ignored, so the source is still
// found under S.
INSTANTIATE_TEST_SUITE_P(Sources, UpdatePassword,
                         testing::Values(PasswordCase{"Omitted", R"({"u":"user"})", "secret-pass"},
                                         PasswordCase{"Null", R"({"p":null})", "secret-pass"},
                                         PasswordCase{"Masked", R"({"p":"****"})", "secret-pass"},
                                         PasswordCase{"MaskedAddressKept", R"({"url":"http://****:8080"})",
                                                      "secret-pass"},
                                         PasswordCase{"EmptyClears", R"({"p":""})", ""},
                                         PasswordCase{"NewOne", R"({"p":"other-pass"})", "other-pass"},
                                         PasswordCase{"NameIgnored", R"({"n":"Renamed"})", "secret-pass"}),
                         CaseName());

TEST_F(SourceEditFixture, UpdateRefusesAWrongKindAndAnUnknownSource)
{
    EXPECT_EQ(signedIn("PUT", "/api/providers/S", R"({"e":"no"})").status, 400);
    // The refused value was meant for this flag, which was true before and has to stay so.
    EXPECT_TRUE(globals.pds.find(QStringLiteral("S"))->details.enabled);
    EXPECT_EQ(signedIn("PUT", "/api/providers/T", R"({"e":false})").status, 404);
}

TEST_F(SourceEditFixture, AFailedSaveAnswers500AndLeavesTheRegistryAsItWas)
{
    // A copy, so that the source's details can be compared as a whole after each failed request.
    const ProviderRegistry before = globals.pds;
    breakPreferencesFolder();
    // The three requests run on the same registry in turn, so each must be undone fully: the
    // update and the deletion need to find S as it was. The failed deletion has to leave S in
    // place.
    for (const auto& [method, path, body] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"POST", "/api/providers", R"({"n":"New"})"},
             {"PUT", "/api/providers/S", R"({"p":"other-pass"})"},
             {"DELETE", "/api/providers/S", ""}}) {
        const RawAnswer answer = signedIn(method, path, body);
        EXPECT_EQ(answer.status, 500) << method << " " << answer.body;
        EXPECT_EQ(answer.json().value("error", ""), "Could not save");
        EXPECT_EQ(sourceNames(), QStringList{QStringLiteral("S")}) << method;
        EXPECT_EQ(globals.pds.find(QStringLiteral("S"))->details, before.find(QStringLiteral("S"))->details);
    }
    // Once the folder can be written again, the store catches up with the registry as it stayed.
    ASSERT_TRUE(QFile::remove(preferencesFolder));
    ASSERT_TRUE(store.flush());
    // Read back from the store and decoded, not taken from the registry. Neither the new source,
    // the changed password nor the deletion may have been kept for a later write.
    const ProviderRegistry stored =
        decodeProviderRegistry(glaze::Preferences(store).getString(QStringLiteral("providerDetails")));
    ASSERT_NE(stored.find(QStringLiteral("S")), nullptr);
    EXPECT_EQ(stored.find(QStringLiteral("S"))->details.password, QStringLiteral("secret-pass"));
    EXPECT_EQ(stored.find(QStringLiteral("New")), nullptr);
}

TEST_F(SourceEditFixture, DeleteTakesTheSourcesFiltersFromMemoryAndStore)
{
    filters::ChannelMap hiddenChannels;
    // Channels are hidden by category: channel 21 in category 2.
    hiddenChannels[QStringLiteral("2")] = {21};
    filters::saveSourceFilters(globals, QStringLiteral("S"), {QStringLiteral("News")}, hiddenChannels);
    // A second source's filters are saved so that a deletion that cleared everything would be
    // noticed.
    filters::saveSourceFilters(globals, QStringLiteral("Other"), {QStringLiteral("Kids")}, {});
    EXPECT_EQ(signedIn("DELETE", "/api/providers/S").status, 200);
    EXPECT_TRUE(sourceNames().isEmpty());
    // Checked twice, first in the globals and then in the saved text, since clearing one would not
    // clear the other.
    EXPECT_TRUE(filters::hiddenCategoryNames(globals.hiddenCategories, QStringLiteral("S")).isEmpty());
    EXPECT_TRUE(filters::hiddenChannelMap(globals.hiddenChannels, QStringLiteral("S")).empty());
    EXPECT_FALSE(prefs.getString(filters::kHiddenCategoriesKey).contains(QStringLiteral("News")));
    EXPECT_FALSE(prefs.getString(filters::kHiddenChannelsKey).contains(QStringLiteral("21")));
    EXPECT_TRUE(prefs.getString(filters::kHiddenCategoriesKey).contains(QStringLiteral("Kids")));
    // The source is gone by now, so deleting it again is answered as for an unknown one.
    EXPECT_EQ(signedIn("DELETE", "/api/providers/S").status, 404);
}

TEST_F(SourceEditFixture, RefreshStartsALoadOfThatSourceOnly)
{
    const RawAnswer answer = signedIn("POST", "/api/providers/S/refresh", "{}");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json().value("providerName", ""), "S");
    // The list holds S exactly once, so the request started one load and none for another source.
    EXPECT_EQ(refreshed, QStringList{QStringLiteral("S")});
    EXPECT_EQ(signedIn("POST", "/api/providers/T/refresh", "{}").status, 404);
}

TEST_F(SourceEditFixture, TheFilterEditorListsEveryCategoryAndChannelHiddenOrNot)
{
    globals.p.cats[QStringLiteral("S")].insertOrAssign(QStringLiteral("7"),
                                                       XCategory{QStringLiteral("7"), QStringLiteral("News"), {}});
    XChannel channel;
    channel.name = QStringLiteral("<b>World</b>");
    channel.streamId = 70;
    globals.p.chans[QStringLiteral("S")].insertOrAssign(QStringLiteral("7"), {channel});
    // The category is hidden, yet the editor has to list it, or nobody could show it again from
    // there.
    globals.hiddenCategories = Json::parse(R"({"S":["News"]})");
    EXPECT_EQ(signedIn("GET", "/api/filters-info/S").json()["categories"],
              Json::parse(R"([{"id":"7","name":"News"}])"));
    // The markup in the name comes back as it is stored; the JSON answer does not escape it for
    // HTML.
    EXPECT_EQ(signedIn("GET", "/api/filters-info/S/channels/7").json()["channels"],
              Json::parse(R"([{"streamId":70,"name":"<b>World</b>","icon":""}])"));
    // An unknown source gives an empty list here, where an update, deletion or refresh of one
    // gives 404.
    EXPECT_EQ(signedIn("GET", "/api/filters-info/T/channels/7").json()["channels"], Json::array());

    const Json counts = signedIn("GET", "/api/debug/providers").json();
    // The counts take in the hidden category and its channel too. One filled list is enough for
    // the source to have data.
    EXPECT_EQ(counts["providers"]["S"],
              Json::parse(R"({"categories":1,"channels":1,"vod":0,"series":0,"hasAnyData":true})"));
    // The category and its channels are stored under the same id, 7, which is the match reported
    // here.
    EXPECT_EQ(signedIn("GET", "/api/debug/filters-info/S").json().value("issue", ""),
              "OK: Categories and channels match");
}

}  // namespace
}  // namespace korvid::test
