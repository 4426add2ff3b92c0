// The window's app initialisation as the bootstrap runs it, in virtual time, against a recording host: the
// preferences store's retries, the cache-first load decision, the device map, and the web server's start.
#include "app/foundation/list_type.h"
#include "app/foundation/playback_state.h"
#include "app/shell/startup_loading_state.h"
#include "tests/shell/main_screen_fixture.h"

#include <QCoreApplication>

#include <string>

namespace {

using korvid::shell::test::MainScreenFixture;

// Each case's log is searched for this text, not only that of the case that stores it.
const QString kPassword = QStringLiteral("w3b-s3cret-pa55");

struct InitialisationCase {
    std::string name;
    int storeFailures = 0;
    // May be empty. It runs before the window is shown and launched, so what it seeds is in the
    // store when start-up reads it.
    std::function<void(MainScreenFixture&)> arrange;
    std::function<void(MainScreenFixture&, const std::string& log)> verify;
};

class AppInitialisation : public MainScreenFixture, public testing::WithParamInterface<InitialisationCase> {
public:
    QList<qint64> attemptTimesMs;
    // -1 means not sampled yet, which keeps it apart from a real count of 0.
    int cacheLoadsBeforeSwitch = -1;

    void runCase()
    {
        const InitialisationCase& c = GetParam();
        int failuresLeft = c.storeFailures;
        // Each attempt is timed before it can throw, so failed ones count too. With storeFailures
        // = 2 the tests are 2 > 0, 1 > 0 and 0 > 0: two attempts throw and the third succeeds,
        // which leaves three times in the list.
        obtainPreferencesStore = [this, &failuresLeft](int) {
            attemptTimesMs << clock.monotonicMs();
            if (failuresLeft-- > 0)
                throw std::runtime_error("store busy");
        };
        if (c.arrange)
            c.arrange(*this);
        testing::internal::CaptureStdout();
        show();
        launch();
        runUntil([this] {
            // The wait condition also takes the sample. The count is read at the first poll that
            // sees this message, before the main app runs, and the < 0 check keeps later polls
            // from overwriting it with loads that the main screen asks for.
            if (cacheLoadsBeforeSwitch < 0 && app->loadingState().message() == u"Loading main application...")
                cacheLoadsBeforeSwitch = app->startup().cacheLoadRequests();
            return app->mainAppRunning();
        });
        // The main app running is not the end of the work: verify also depends on what the page
        // defers, so the capture stays open until that is done.
        runUntil([this] { return page() && page()->deferredInitializationDone(); }, 5000);
        const std::string log = testing::internal::GetCapturedStdout();
        c.verify(*this, log);
        EXPECT_EQ(log.find(kPassword.toStdString()), std::string::npos) << "a log line holds the password";
    }
};

// Resumes one character after each hit, so overlapping matches count: "aa" is found twice in
// "aaa".
int occurrences(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

// Error-level lines (the toast the same error shows is logged separately and not counted).
int errorLines(const std::string& log, const std::string& needle)
{
    int n = 0;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        // A last line without a newline runs to the end of the text. start then becomes size + 1,
        // which ends the loop.
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        // Both texts must be on the same line, and a line counts once however often they occur in
        // it.
        n += line.find("Error: ") != std::string::npos && line.find(needle) != std::string::npos ? 1 : 0;
        start = end + 1;
    }
    return n;
}

// Live or movie differs only in the flag and the list type, so a different result between the two
// cases comes from these. A source is stored as well, so the saved playback does not stand alone.
void seedPlayback(MainScreenFixture& f, bool live)
{
    korvid::PlaybackState state;
    state.url = QStringLiteral("http://127.0.0.1:9/movie/u/p/1.mp4");
    state.isLiveStream = live;
    state.listType = live ? korvid::ListType::Tv : korvid::ListType::Movies;
    f.seed(QStringLiteral("playback_state"), QString::fromStdString(state.toJson().dump()));
    f.seedSources({QStringLiteral("Local")});
}

// The keys kept aside for an unreadable stored source list, with their texts.
QStringList keptAside(MainScreenFixture& f)
{
    QStringList texts;
    for (const auto& [key, value] : f.plugins.preferences().snapshot()) {
        // Only the start of the key is matched, because the rest of it is not fixed here.
        if (key.startsWith(u"providerDetails.bad-"))
            texts << value.toString();
    }
    return texts;
}

// The list as a whole is valid JSON. Good holds its details as a JSON text inside a string, while
// Bad holds the number 5, so only that one entry fails to decode.
const QString kOneBadEntry = QStringLiteral(
    R"({"Good":{"providerDetail":"{\"n\":\"Good\",\"url\":\"http://127.0.0.1:9\"}"},"Bad":{"providerDetail":5}})");

const InitialisationCase kCases[] = {
    {"OneUndecodableSourceIsSkippedAndTheStoredTextKeptAside", 0,
     [](MainScreenFixture& f) { f.seed(QStringLiteral("providerDetails"), kOneBadEntry); },
     [](MainScreenFixture& f, const std::string& log) {
         EXPECT_EQ(f.app->globals().pds.size(), 1);
         EXPECT_TRUE(f.app->globals().pds.contains(QStringLiteral("Good")));
         // The text is kept exactly as stored, including the entry that did load, so nothing of
         // the original is lost.
         EXPECT_EQ(keptAside(f), QStringList{kOneBadEntry});
         EXPECT_EQ(errorLines(log, "skipped source \"Bad\""), 1);
     }},
    {"UnreadableSourceListIsKeptAsideAndNothingLoads", 0,
     [](MainScreenFixture& f) { f.seed(QStringLiteral("providerDetails"), QStringLiteral("{\"A\": {broken")); },
     [](MainScreenFixture& f, const std::string& log) {
         EXPECT_TRUE(f.app->globals().pds.empty());
         EXPECT_EQ(keptAside(f), QStringList{QStringLiteral("{\"A\": {broken")});
         EXPECT_EQ(f.page()->body(), korvid::shell::MyHomePage::Body::FirstTime);
         EXPECT_EQ(log.find("broken"), std::string::npos) << "the stored text is never logged";
     }},
    {"StoreFailingTwiceDelaysTheRestAbout600ms",
     2,
     {},
     [](MainScreenFixture& f, const std::string& log) {
         // The cast holds because runCase passes *this, which is an AppInitialisation.
         auto& self = static_cast<AppInitialisation&>(f);
         ASSERT_EQ(self.attemptTimesMs.size(), 3);
         // The attempts come at about 0, 200 and 600 ms, as the waits of 200 and 400 ms add up.
         // The upper bound leaves 50 ms of slack and would catch a third wait.
         EXPECT_GE(self.attemptTimesMs[2] - self.attemptTimesMs[0], 600);
         EXPECT_LT(self.attemptTimesMs[2] - self.attemptTimesMs[0], 650);
         EXPECT_EQ(errorLines(log, "Retrying to obtain the preferences store in 200ms"), 1);
         EXPECT_EQ(errorLines(log, "Retrying to obtain the preferences store in 400ms"), 1);
         EXPECT_TRUE(f.app->mainAppRunning());
         EXPECT_EQ(occurrences(log, "Error during app initialization"), 0);
     }},
    {"StoreFailingThreeTimesShowsTheErrorThenTheMainApp",
     3,
     {},
     [](MainScreenFixture& f, const std::string& log) {
         // The third failure is the last: the store's own message is passed on to the loading
         // state, and the main app still comes up.
         EXPECT_TRUE(f.app->loadingState().message().startsWith(QStringLiteral(
             "Initialization error: Failed to initialize the preferences store after multiple attempts: store busy")))
             << f.app->loadingState().message().toStdString();
         EXPECT_TRUE(f.app->mainAppRunning());
         EXPECT_EQ(occurrences(log, "_switchToMainApp: Switching to main application"), 1);
     }},
    {"SavedLiveChannelLoadsTheCatalogueDuringStartUp", 0, [](MainScreenFixture& f) { seedPlayback(f, true); },
     [](MainScreenFixture& f, const std::string&) {
         // A saved live channel needs the catalogue early, so the one request is made before the
         // switch. The saved movie below gives 0 at the same point.
         EXPECT_EQ(static_cast<AppInitialisation&>(f).cacheLoadsBeforeSwitch, 1);
     }},
    {"SavedMovieLeavesTheCatalogueToTheMainScreen", 0, [](MainScreenFixture& f) { seedPlayback(f, false); },
     [](MainScreenFixture& f, const std::string&) {
         EXPECT_EQ(static_cast<AppInitialisation&>(f).cacheLoadsBeforeSwitch, 0);
         EXPECT_EQ(f.app->startup().cacheLoadRequests(), 1) << "the main screen loads it after the switch";
     }},
    {"DeviceMapStoredAsAListGivesAnEmptyMapAndOneErrorLine", 0,
     [](MainScreenFixture& f) { f.seed(QStringLiteral("hdhomerunMap"), QStringLiteral("[1, 2]")); },
     [](MainScreenFixture& f, const std::string& log) {
         // The stored text is valid JSON of the wrong kind, and the result must be an empty
         // object, not the list or null.
         EXPECT_TRUE(f.app->globals().hdhomerunMap.is_object());
         EXPECT_TRUE(f.app->globals().hdhomerunMap.empty());
         EXPECT_EQ(errorLines(log, "WARNING: Failed to decode stored hdhomerunMap: "), 1);
     }},
    {"WebServerWithAPasswordStartsOnceThreeSecondsAfterTheFirstRequest", 0,
     [](MainScreenFixture& f) { f.seed(QStringLiteral("web_server_password"), kPassword); },
     [](MainScreenFixture& f, const std::string&) {
         // The main screen asked once just now; one more request must not schedule a second start.
         EXPECT_EQ(f.webServer->starts(), 0);
         f.app->startup().ensureWebServerAutoStartScheduled();
         // 2900 ms is just short of the three seconds, so nothing may have started. The 200 ms
         // allowed next reach past that moment.
         f.advance(2900);
         f.settle();
         EXPECT_EQ(f.webServer->starts(), 0);
         f.runUntil([&] { return f.webServer->starts() > 0; }, 200);
         EXPECT_EQ(f.webServer->starts(), 1);
         // Long enough for a second start to show if the repeated request had scheduled one.
         f.advance(10'000);
         f.settle();
         EXPECT_EQ(f.webServer->starts(), 1);
     }},
    {"AStoredCodeUnderEightCharactersStartsNothing", 0,
     [](MainScreenFixture& f) { f.seed(QStringLiteral("web_server_password"), QStringLiteral("abcd")); },
     [](MainScreenFixture& f, const std::string& log) {
         // Well past the three-second delay, so 0 starts means that none was scheduled and not
         // that it is still to come.
         f.advance(10'000);
         f.settle();
         EXPECT_EQ(f.webServer->starts(), 0);
         EXPECT_NE(log.find("No web server password configured"), std::string::npos);
     }},
};

// GoogleTest finds this through the argument's type when it prints a parameter; otherwise it would
// show the struct as raw bytes.
void PrintTo(const InitialisationCase& c, std::ostream* out)
{
    *out << c.name;
}

TEST_P(AppInitialisation, Runs)
{
    runCase();
}

// GoogleTest needs these names to be unique and made only of letters, digits and underscores,
// which is why the case names are written as one word.
INSTANTIATE_TEST_SUITE_P(Cases, AppInitialisation, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<InitialisationCase>& row) { return row.param.name; });

}  // namespace
