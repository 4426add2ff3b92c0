// The main screen's channel lists, its update handling, its reset, its lifecycle and its keep-awake, offscreen
// against a recording host in virtual time.
#include "app/browse/list_levels.h"
#include "app/browse/list_levels_state.h"
#include "app/foundation/playback_state.h"
#include "app/playback/native_app_communication.h"
#include "app/shell/app_menu_actions.h"
#include "app/shell/focus_failsafe_manager.h"
#include "app/guide/guide.h"
#include "glaze/ui/drawer_host.h"
#include "tests/shell/main_screen_fixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTimer>

#include <string>

namespace {

using korvid::XCategory;
using korvid::XChannel;
using korvid::shell::ChannelLists;
using korvid::shell::MyHomePage;
using korvid::shell::test::MainScreenFixture;

// Source "A": channels 1..60 in category "1", channel 7 also listed in category "2"; source "B": channel 7.
void fillCatalogue(korvid::Globals& globals)
{
    // The map key and the name in the details are the same string; channels and favourites refer
    // to a source by it.
    auto addSource = [&](const QString& name) {
        korvid::ProviderDetails details;
        details.name = name;
        details.m3uUrl = QStringLiteral("http://127.0.0.1:9/x.m3u");
        globals.pds.insertOrAssign(name, korvid::Provider{details});
    };
    addSource(QStringLiteral("A"));
    addSource(QStringLiteral("B"));
    auto channel = [](qint64 id) {
        XChannel c;
        c.streamId = id;
        c.name = QStringLiteral("Channel %1").arg(id);
        return c;
    };
    // A category is entered both here and in the channel map below. Indexing with a new source
    // name creates that source's entry.
    for (const QString& category : {QStringLiteral("1"), QStringLiteral("2")})
        globals.p.cats[QStringLiteral("A")].insertOrAssign(category, XCategory{});
    // Ascending ids put channel n at index n - 1 of A's rows, which the slice cases further down
    // count on.
    for (qint64 id = 1; id <= 60; ++id)
        globals.p.chans[QStringLiteral("A")][QStringLiteral("1")].push_back(channel(id));
    globals.p.chans[QStringLiteral("A")][QStringLiteral("2")].push_back(channel(7));
    globals.p.cats[QStringLiteral("B")].insertOrAssign(QStringLiteral("9"), XCategory{});
    // With this one the catalogue holds 62 rows, 61 in A and 1 in B, of which 61 are distinct by
    // source and id.
    globals.p.chans[QStringLiteral("B")][QStringLiteral("9")].push_back(channel(7));
}

// Works on a ChannelLists of its own, built from the globals of the launched app, so each test can
// change those globals and rebuild without going through the screen.
class Lists : public MainScreenFixture {
protected:
    ChannelLists lists;

    void SetUp() override
    {
        // The launch has to come first: the globals that are filled and read below belong to the
        // app.
        launch();
        fillCatalogue(app->globals());
        lists.rebuild(app->globals());
    }
};

TEST_F(Lists, AChannelIsListedOncePerSource)
{
    // A gives 60 rows, since channel 7's second category adds none, and B gives 1 more.
    EXPECT_EQ(lists.completeChannelList().size(), 61u);
    EXPECT_EQ(lists.completeChannelIdList().count(7), 2) << "once in A (two categories), once in B";
    EXPECT_TRUE(lists.favoriteChannelList().empty()) << "favourites stay empty without show_favorites_only";
}

// A disabled source's lists stay loaded, but none of its channels can be chosen from the main screen's lists.
TEST_F(Lists, ADisabledSourceIsLeftOut)
{
    korvid::Globals& globals = app->globals();
    globals.pds.find(QStringLiteral("B"))->details.enabled = false;
    // SetUp already built the lists with B in them, so this rebuild must drop B's row: 61 becomes
    // 60.
    lists.rebuild(globals);
    EXPECT_EQ(lists.completeChannelList().size(), 60u);
    EXPECT_EQ(lists.indexOf(false, 7, QStringLiteral("B")), -1);
}

// Channel 7 is in both sources; only B's is a favourite, and only B's is in the favourites-only list.
TEST_F(Lists, AFavouriteIsOneChannelOfOneSource)
{
    korvid::Globals& globals = app->globals();
    korvid::XChannelHistory favourite;
    favourite.providerName = QStringLiteral("B");
    favourite.channel.streamId = 7;
    globals.favorites = {favourite};
    // The preference is set before the rebuild because the favourites list stays empty without it.
    globals.prefs().setBool(QStringLiteral("show_favorites_only"), true);
    lists.rebuild(globals);
    ASSERT_EQ(lists.favoriteChannelList().size(), 1u);
    EXPECT_EQ(lists.favoriteChannelList()[0].source, QStringLiteral("B"));
    // The favourites can also be chosen again on their own. Both paths must match on source and id
    // together; matching on the id alone would bring in A's channel 7 as well.
    lists.rebuildFavoritesList(globals);
    ASSERT_EQ(lists.favoriteChannelList().size(), 1u);
    EXPECT_EQ(lists.favoriteChannelList()[0].source, QStringLiteral("B"));
}

// Many channels are rebuilt a slice at a time. Source "A": categories "1".."3" of 1.5 slices each, every channel of
// "1" listed again in "3"; source "B": one category of a slice. The lists a sliced rebuild ends with are those the
// whole rebuild makes, whatever happens between the slices.
class SlicedRebuild : public MainScreenFixture {
protected:
    // The multiplication comes first on purpose: in integer arithmetic 3 / 2 alone is 1, and a
    // category would then fit in one slice.
    static constexpr qint64 kCategoryLength = ChannelLists::kRebuildSliceChannels * 3 / 2;
    ChannelLists lists;

    void SetUp() override
    {
        // Unlike the fixture above, this one leaves the lists unbuilt, so a test decides whether a
        // sliced rebuild starts from empty lists or from shown ones.
        launch();
        korvid::Globals& globals = app->globals();
        for (const QString& name : {QStringLiteral("A"), QStringLiteral("B")}) {
            korvid::ProviderDetails details;
            details.name = name;
            details.m3uUrl = QStringLiteral("http://127.0.0.1:9/x.m3u");
            globals.pds.insertOrAssign(name, korvid::Provider{details});
        }
        // Gives the category the ids firstId to firstId + count - 1 in ascending order. Channels
        // get no name, as these tests tell them apart by source and id.
        auto fill = [&](const QString& source, const QString& category, qint64 firstId, qint64 count) {
            globals.p.cats[source].insertOrAssign(category, XCategory{});
            std::vector<XChannel>& list = globals.p.chans[source][category];
            for (qint64 id = firstId; id < firstId + count; ++id) {
                XChannel channel;
                channel.streamId = id;
                list.push_back(channel);
            }
        };
        fill(QStringLiteral("A"), QStringLiteral("1"), 0, kCategoryLength);
        fill(QStringLiteral("A"), QStringLiteral("2"), kCategoryLength, kCategoryLength);
        // The same ids as category "1", so this category costs slices to walk but must add no
        // rows.
        fill(QStringLiteral("A"), QStringLiteral("3"), 0, kCategoryLength);
        fill(QStringLiteral("B"), QStringLiteral("9"), 0, ChannelLists::kRebuildSliceChannels);
        korvid::XChannelHistory favourite;
        favourite.providerName = QStringLiteral("B");
        // Id 5 exists in A too, so a match by id alone would show up as a second favourite.
        favourite.channel.streamId = 5;
        globals.favorites = {favourite};
        globals.prefs().setBool(QStringLiteral("show_favorites_only"), true);
    }

    // Reduces the entries to source and id, keeping their order, so that two lists compare equal
    // only with the same channels in the same sequence.
    static std::vector<std::pair<QString, qint64>> keys(const std::vector<ChannelLists::Entry>& entries)
    {
        std::vector<std::pair<QString, qint64>> out;
        for (const ChannelLists::Entry& entry : entries)
            out.emplace_back(entry.source, entry.channel.streamId);
        return out;
    }

    // The lists rebuilt whole from the catalogue as it stands.
    std::pair<std::vector<std::pair<QString, qint64>>, std::vector<std::pair<QString, qint64>>> whole()
    {
        // A fresh object is used so that the reference owes nothing to the state of the lists
        // under test.
        ChannelLists reference;
        reference.rebuild(app->globals());
        return {keys(reference.completeChannelList()), keys(reference.favoriteChannelList())};
    }

    // Runs the remaining slices until continueRebuild returns true. The bound turns an endless
    // rebuild into a failure instead of a hang. A failed assertion returns from this helper only,
    // so the calling test still goes on to its next line.
    void finish()
    {
        int slices = 0;
        while (!lists.continueRebuild(app->globals()))
            ASSERT_LT(++slices, 100) << "the rebuild never ends";
    }

    void expectWhole()
    {
        // The reference is made at this moment, so any catalogue change between slices counts: the
        // sliced result must match the present catalogue, not the one it began with.
        const auto [complete, favourites] = whole();
        EXPECT_EQ(keys(lists.completeChannelList()), complete);
        // The id lists are kept beside the entries, so their lengths are checked too; a rebuild
        // that swapped in only one of the pair would be noticed here.
        EXPECT_EQ(lists.completeChannelIdList().size(), static_cast<qsizetype>(complete.size()));
        EXPECT_EQ(keys(lists.favoriteChannelList()), favourites);
        EXPECT_EQ(lists.favoriteChannelIdList().size(), static_cast<qsizetype>(favourites.size()));
    }
};

TEST_F(SlicedRebuild, EmptyListsShowTheFirstSliceAtOnceAndEndWhole)
{
    lists.beginRebuild(app->globals());
    // False means that work remains. With nothing on show before, the channels read so far are
    // visible already, exactly one slice of them.
    ASSERT_FALSE(lists.continueRebuild(app->globals()));
    EXPECT_EQ(lists.completeChannelList().size(), ChannelLists::kRebuildSliceChannels);
    EXPECT_EQ(lists.completeChannelList().front().channel.streamId, 0);
    finish();
    // Two distinct categories of 1.5 slices plus B's one slice make 4. This needs an even slice
    // size: with 5, the halves round down and 7 + 7 + 5 gives 19, not 20.
    EXPECT_EQ(lists.completeChannelList().size(), 4 * ChannelLists::kRebuildSliceChannels)
        << "A's channels once each and B's";
    expectWhole();
    EXPECT_EQ(lists.favoriteChannelList().size(), 1u);
}

// Shown lists stay as they are until the new ones are whole; a change of the catalogue, or of the favourites,
// between slices is met by the rebuild begun again or by the favourites chosen again.
TEST_F(SlicedRebuild, ShownListsStayUntilTheNewOnesAreWhole)
{
    korvid::Globals& globals = app->globals();
    lists.rebuild(globals);
    // Taken after a whole rebuild, so the lists are not empty when the sliced one starts, and this
    // is what must stay on show.
    const auto before = keys(lists.completeChannelList());
    lists.beginRebuild(globals);
    ASSERT_FALSE(lists.continueRebuild(globals));
    // Cuts category "2" to its first ten channels while a rebuild is under way. The rebuild must
    // take another slice from the changed vector and still leave the shown lists alone.
    globals.p.chans[QStringLiteral("A")][QStringLiteral("2")].resize(10);
    EXPECT_EQ(keys(lists.completeChannelList()), before) << "a slice reads the catalogue as it stands";
    ASSERT_FALSE(lists.continueRebuild(globals));
    // Beginning again in mid-rebuild discards the partial result, which may hold channels read
    // before the cut.
    lists.beginRebuild(globals);
    ASSERT_FALSE(lists.continueRebuild(globals));
    korvid::XChannelHistory favourite;
    favourite.providerName = QStringLiteral("A");
    // This id lies in category "2", whose ids start at kCategoryLength, and as the fourth of the
    // ten left it survives the cut.
    favourite.channel.streamId = kCategoryLength + 3;
    globals.favorites.push_back(favourite);
    // The favourites are chosen again while the complete list is half built. That must neither
    // disturb the shown list nor lose the new favourite when the rebuild ends.
    lists.rebuildFavoritesList(globals);
    EXPECT_EQ(keys(lists.completeChannelList()), before);
    finish();
    expectWhole();
    // Category "1" in full, the ten left of "2", nothing from "3" because it repeats "1", and B's
    // slice.
    EXPECT_EQ(lists.completeChannelList().size(),
              static_cast<std::size_t>(kCategoryLength + 10 + ChannelLists::kRebuildSliceChannels));
    EXPECT_EQ(lists.favoriteChannelList().size(), 2u);
}

// One request for a slice and the id expected in its first row. Without a source, the id alone
// decides.
struct SliceCase {
    std::string name;
    QString id;
    std::optional<QString> source;
    qint64 firstId;
};

// GoogleTest finds this by the argument's type and prints the case name instead of the object's
// raw bytes.
void PrintTo(const SliceCase& c, std::ostream* out)
{
    *out << c.name;
}

// Takes only the parameter interface because Lists already brings the test base class;
// TestWithParam would add a second one.
class Slices : public Lists, public testing::WithParamInterface<SliceCase> {};

// The first row is five above the requested one, but not before the start of the list. Channel 50
// is at index 49, so the slice starts at index 44, which is channel 45.
TEST_P(Slices, StartFiveRowsAboveTheRequestedChannel)
{
    const SliceCase& c = GetParam();
    const auto slice = lists.getChannelSlice(app->globals(), c.id, c.source);
    ASSERT_FALSE(slice.empty());
    EXPECT_LE(slice.size(), 30u);
    EXPECT_EQ(slice.front().channel.streamId, c.firstId);
}

// Channel 3 is at index 2, and five rows up would be -3, so its slice starts at the first row. An
// id that is not found starts there too. B's channel 7 follows A's 60 rows at index 60, so its
// slice starts at index 55, which is A's channel 56.
INSTANTIATE_TEST_SUITE_P(
    Cases, Slices,
    testing::Values(SliceCase{"ThirdStartsAtTheFirst", QStringLiteral("3"), std::nullopt, 1},
                    SliceCase{"FiftiethStartsAtTheFortyFifth", QStringLiteral("50"), std::nullopt, 45},
                    SliceCase{"UnknownIdStartsAtTheFirst", QStringLiteral("999"), std::nullopt, 1},
                    SliceCase{"EmptyIdStartsAtTheFirst", QString(), std::nullopt, 1},
                    SliceCase{"NonNumericIdIsNotFound", QStringLiteral("7a"), std::nullopt, 1},
                    SliceCase{"SourceDisambiguatesARepeatedId", QStringLiteral("7"), QStringLiteral("B"), 56}),
    [](const testing::TestParamInfo<SliceCase>& row) { return row.param.name; });

TEST_F(MainScreenFixture, GuideUpdatesRefreshTheBrowserOnlyForAll)
{
    seedSources({QStringLiteral("Local")});
    MyHomePage& home = launchToMainScreen();
    tap(Qt::Key_Left);
    ASSERT_TRUE(home.isLeftDrawerOpen());
    korvid::browse::ListLevels* browser = home.getListLevelsInstance();
    advance(1000);
    settle();
    // Counted only after the drawer has opened and a second has passed, so refreshes caused by the
    // opening are not taken for an answer to the updates below.
    const int before = browser->acceptedRefreshes();
    app->onEpgUpdate().add(QStringLiteral("ch1.tv"));
    settle();
    // A refresh that came late would still be caught, since another virtual second passes before
    // the count is compared.
    advance(1000);
    settle();
    EXPECT_EQ(browser->acceptedRefreshes(), before);
    app->onEpgUpdate().add(QStringLiteral("all"));
    settle();
    EXPECT_EQ(browser->acceptedRefreshes(), before + 1);
}

TEST_F(MainScreenFixture, TheBrowserListsEachSourceWithItsCounts)
{
    seedSources({QStringLiteral("Local")});
    MyHomePage& home = launchToMainScreen();
    // Filled after the launch, straight into the globals, so the browser is asked to refresh below
    // before its rows are read.
    fillCatalogue(app->globals());
    tap(Qt::Key_Left);
    advance(1000);
    home.getListLevelsInstance()->refreshDrawer();
    settle();
    ASSERT_NE(home.getListLevelsInstance()->state(), nullptr);
    QStringList titles;
    for (const korvid::browse::TopRow& row : home.getListLevelsInstance()->state()->topRows())
        titles << row.title;
    // A shows 61, not 60: the browser counts channel 7 in both of its categories, whereas
    // ChannelLists lists it once. Local has no channels and shows its name alone. The empty titles
    // are the rows between groups.
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Local"), QString(), QStringLiteral("A"), QStringLiteral("   TV (61)"),
                           QString(), QStringLiteral("B"), QStringLiteral("   TV (1)"), QString(),
                           QStringLiteral("Search"), QStringLiteral("Watch History"), QStringLiteral("Settings")}));
}

// --- Reset ---

TEST_F(MainScreenFixture, ResetLeavesOnlyTheEmptyHistoryStopsPlaybackAndNoWindowWritesSourcesBack)
{
    seedSources({QStringLiteral("Gone")});
    // An ordinary preference, stored so that the reset has more to remove than the sources.
    seed(QStringLiteral("do_exit_dialog"), true);
    launchToMainScreen();

    glaze::LinkedMessengers secondPipe;
    QWidget secondView;
    // A second window with its own pipe and view but the same clock and plugins, hence the same
    // stored preferences.
    auto second = std::make_unique<korvid::shell::App>(
        glaze::EngineContext{&secondView, &secondPipe.app(), &clock, &plugins, 1}, nullptr);
    // Loaded before the reset, so this window still holds "Gone" in memory when the stored copy is
    // wiped.
    second->globals().loadProviderDetails();
    ASSERT_EQ(second->globals().pds.size(), 1);

    // Forgets the calls made during the launch; the counts below are those of the reset alone.
    hostCalls.clear();
    korvid::test::runTask(korvid::shell::resetApp(app->globals(), clock));
    settle();
    EXPECT_EQ(callsOf(QStringLiteral("stop")), 1);
    EXPECT_EQ(callsOf(QStringLiteral("setMedia")), 0);
    // The second window saves its stale sources after the reset. This is the write that could
    // bring "Gone" back.
    second->globals().saveProviderDetails();
    plugins.preferences().flush();
    const auto stored = plugins.preferences().snapshot();
    QStringList keys;
    for (const auto& [key, value] : stored) {
        // The sources' key is left out of the exact comparison because the save above may create
        // it again; its content is checked separately below.
        if (key != u"providerDetails")
            keys << key;
    }
    EXPECT_EQ(keys, QStringList{QStringLiteral("channel_history_full")});
    EXPECT_EQ(stored.at(QStringLiteral("channel_history_full")).toString(), QStringLiteral("[]"));
    if (stored.count(QStringLiteral("providerDetails"))) {
        EXPECT_FALSE(stored.at(QStringLiteral("providerDetails")).toString().contains(QStringLiteral("Gone")));
    }
    second.reset();
}

// --- Lifecycle ---

struct PauseCase {
    std::string name;
    bool live;
    bool expectSaved;
};

void PrintTo(const PauseCase& c, std::ostream* out)
{
    *out << c.name;
}

class Minimised : public MainScreenFixture, public testing::WithParamInterface<PauseCase> {};

TEST_P(Minimised, SavesAMoviesPositionOnly)
{
    const PauseCase& c = GetParam();
    seedSources({QStringLiteral("Local")});
    MyHomePage& home = launchToMainScreen();
    korvid::Globals& globals = app->globals();
    globals.currentUrl = QStringLiteral("http://127.0.0.1:9/movie/u/p/5.mp4");
    globals.currentLiveStream = c.live;
    globals.playbackState.isLiveStream = c.live;
    // The movie and the live case share this setup and differ only in the two live flags, so those
    // alone must decide whether a position is stored.
    playing = true;
    positionMs = 125'000;
    host.invokeMethod(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Playing"));
    settle();
    // The pause is brought on by the real window state, so the path from the view to the home
    // page's lifecycle is tested as well.
    view.setWindowState(Qt::WindowMinimized);
    settle();
    EXPECT_EQ(home.lifecycle(), MyHomePage::Lifecycle::Paused);
    plugins.preferences().flush();
    const auto stored = plugins.preferences().snapshot();
    const bool saved = stored.count(QStringLiteral("playback_state")) > 0;
    EXPECT_EQ(saved, c.expectSaved);
    if (saved) {
        // The 125 seconds set above, in milliseconds, must have reached the playback state.
        EXPECT_EQ(globals.playbackState.positionMs, 125'000);
        EXPECT_TRUE(globals.playbackState.wasPlaying);
    }
    // Cleared between leaving and returning, so that a seek counted below can only come from the
    // return.
    hostCalls.clear();
    view.setWindowState(Qt::WindowNoState);
    view.activateWindow();
    home.didChangeAppLifecycleState(MyHomePage::Lifecycle::Resumed);
    settle();
    EXPECT_EQ(callsOf(QStringLiteral("seekTo")) + callsOf(QStringLiteral("seekToInitialPosition")), 0)
        << "returning does not seek";
}

INSTANTIATE_TEST_SUITE_P(Cases, Minimised,
                         testing::Values(PauseCase{"MovieAt125sIsSaved", false, true},
                                         PauseCase{"LiveChannelSavesNothing", true, false}),
                         [](const testing::TestParamInfo<PauseCase>& row) { return row.param.name; });

TEST_F(MainScreenFixture, LostFocusReturnsWithinThreeSecondsButNotWithTheSheetOpen)
{
    seedSources({QStringLiteral("Local")});
    MyHomePage& home = launchToMainScreen();
    home.focusFailsafe().start();
    // Started twice on purpose; focus must still come back as it does after one start.
    home.focusFailsafe().start();
    EXPECT_EQ(clock.activeTimerCount() > 0, true);
    home.clearFocus();
    // Focus must really be gone first, or finding it on the home page afterwards would prove
    // nothing.
    ASSERT_EQ(focused(), nullptr);
    advance(korvid::shell::FocusFailsafeManager::kCheckIntervalMs);
    settle();
    EXPECT_EQ(focused(), &home);

    home.openBottomSheet(false);
    settle();
    // Whatever took focus when the sheet opened gives it up, so the failsafe has a lost focus to
    // find and must still not act.
    if (QWidget* widget = focused())
        widget->clearFocus();
    advance(korvid::shell::FocusFailsafeManager::kCheckIntervalMs);
    settle();
    EXPECT_EQ(focused(), nullptr) << "the failsafe leaves focus alone while the sheet is open";
}

TEST_F(MainScreenFixture, ReturningToTheWindowGivesTheKeysBackButLeavesThemInAnOpenBrowser)
{
    seedSources({QStringLiteral("Local")});
    MyHomePage& home = launchToMainScreen();
    // Goes through Inactive to Resumed, then lets a virtual second pass so that a delayed change
    // of focus also happens before the caller looks.
    const auto leaveAndReturn = [&] {
        home.didChangeAppLifecycleState(MyHomePage::Lifecycle::Inactive);
        home.didChangeAppLifecycleState(MyHomePage::Lifecycle::Resumed);
        settle();
        advance(1000);
        settle();
    };
    home.clearFocus();
    leaveAndReturn();
    ASSERT_EQ(focused(), &home);

    // The window can become active only after its first key opened the browser (a busy desktop).
    tap(Qt::Key_Left);
    ASSERT_TRUE(home.isLeftDrawerOpen());
    settle();
    QWidget* inBrowser = focused();
    // Focus must be inside the browser and not on the home page, or the next check could not tell
    // whether it had been kept or moved.
    ASSERT_TRUE(inBrowser && home.getListLevelsInstance()->isAncestorOf(inBrowser));
    leaveAndReturn();
    EXPECT_EQ(focused(), inBrowser) << "the browser lost the keys";

    // Keys lost while it is open come back to the main screen.
    inBrowser->clearFocus();
    leaveAndReturn();
    EXPECT_EQ(focused(), &home);
}

TEST_F(MainScreenFixture, StartingTheFailsafeTwiceLeavesOneTimer)
{
    seedSources({QStringLiteral("Local")});
    MyHomePage& home = launchToMainScreen();
    int checks = 0;
    // Stopped first, so that the count below is taken without the failsafe's timer whether or not
    // the launch had started it.
    home.focusFailsafe().stop();
    const int before = clock.activeTimerCount();
    home.focusFailsafe().start();
    home.focusFailsafe().start();
    // Two starts may add only one timer; a second would keep running unseen beside the first.
    EXPECT_EQ(clock.activeTimerCount(), before + 1);
    EXPECT_EQ(checks, 0);
}

// --- Keep-awake on a private session bus ---

// The desktop's screen saver on a private bus: records Inhibit and UnInhibit.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList calls;

public Q_SLOTS:
    // The slot's name and its two string arguments form the D-Bus method that callers see. The
    // returned cookie is a fixed 42, so a release can be matched to its hold.
    uint Inhibit(const QString&, const QString&)
    {
        calls << QStringLiteral("Inhibit");
        return 42;
    }
    // The cookie is written into the record, so "UnInhibit 42" shows that the caller kept the
    // number it was given and handed it back.
    void UnInhibit(uint cookie) { calls << QStringLiteral("UnInhibit %1").arg(cookie); }
};

TEST_F(MainScreenFixture, KeepAwakeIsHeldWhilePlayingAndReleasedOnPauseAndStop)
{
    QProcess bus;
    // The daemon prints its address on standard output, where it is read below. Without forking it
    // stays this process's child, so terminate reaches it at the end.
    bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--print-address"),
                                              QStringLiteral("--nofork"), QStringLiteral("--nopidfile")});
    if (!bus.waitForStarted() || !bus.waitForReadyRead(5000))
        GTEST_SKIP() << "dbus-daemon is not available";
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    // Set before the app is launched, so that a session bus connection opened from then on goes to
    // the private bus and not to the desktop's.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("screensaver"));
    FakeScreenSaver saver;
    // The object is registered before the service name, so whoever finds the name also finds the
    // object behind it.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &saver,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));

    seedSources({QStringLiteral("Local")});
    launchToMainScreen();
    auto stateChange = [&](const QString& state) {
        host.invokeMethod(QStringLiteral("mediaPlayerStateChanged"), state);
        settle();
        advance(1000);
        // The condition is never true, so this waits out its 200 ms. Bus messages travel in real
        // time, which advancing the virtual clock does not give them.
        korvid::test::waitUntil([&] { return false; }, 200);
    };
    stateChange(QStringLiteral("Playing"));
    EXPECT_EQ(saver.calls, QStringList{QStringLiteral("Inhibit")});
    stateChange(QStringLiteral("Paused"));
    // Pausing must release the hold at once, and with the cookie from Inhibit.
    EXPECT_EQ(saver.calls, (QStringList{QStringLiteral("Inhibit"), QStringLiteral("UnInhibit 42")}));
    stateChange(QStringLiteral("Playing"));
    stateChange(QStringLiteral("Stopped"));
    // Playing again takes a new hold, and stopping releases it just as pausing did. The exact list
    // also rules out doubled calls.
    EXPECT_EQ(saver.calls, (QStringList{QStringLiteral("Inhibit"), QStringLiteral("UnInhibit 42"),
                                        QStringLiteral("Inhibit"), QStringLiteral("UnInhibit 42")}));
    // The connection is closed while the daemon still runs; only then is the daemon ended, with a
    // bounded wait.
    QDBusConnection::disconnectFromBus(QStringLiteral("screensaver"));
    bus.terminate();
    bus.waitForFinished(3000);
}

// --- Errors and lifetimes of the shell ---

TEST_F(MainScreenFixture, AnExceptionInASlotGoesToTheReportPath)
{
    launch();
    testing::internal::CaptureStdout();
    // guardSlot returns a callable, which is called at once here. The exception must end inside
    // it: if it escaped, the test would fail before the output is read.
    app->guardSlot([] { throw std::runtime_error("slot exploded"); })();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("❌ Glaze Error: slot exploded"), std::string::npos) << out;
}

TEST_F(MainScreenFixture, AFailedBuildShowsTheErrorView)
{
    korvid::shell::AppOptions options;
    // Replaces the building of the main app with one that throws, so the app is made here with
    // these options instead of through launch().
    options.buildMainApp = [](korvid::shell::App&) -> QWidget* {
        throw std::runtime_error("build failed");
    };
    // Capturing starts before the app exists, so the report is caught however early the build
    // runs.
    testing::internal::CaptureStdout();
    app = std::make_unique<korvid::shell::App>(context(), std::move(options));
    // The wait ends once the app counts as running, which it must do even though its build threw.
    runUntil([this] { return app->mainAppRunning(); });
    const std::string out = testing::internal::GetCapturedStdout();
    QWidget* errorView = view.findChild<QWidget*>(QStringLiteral("ErrorView"));
    ASSERT_NE(errorView, nullptr);
    QStringList texts;
    for (const QLabel* label : errorView->findChildren<QLabel*>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("An error occurred")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Please restart the app")));
    EXPECT_NE(out.find("❌ Glaze Error: build failed"), std::string::npos);
}

TEST_F(MainScreenFixture, TheHostsCallsAreKeptBounded)
{
    launch();
    // The calls below need the model that records them, so the test waits until it exists.
    runUntil([this] { return app->naCommModel() != nullptr; });
    for (int i = 0; i < 1000; ++i)
        host.invokeMethod(QStringLiteral("mediaPlayerPositionChanged"), i);
    settle();
    EXPECT_EQ(app->naCommModel()->receivedCalls().size(), korvid::playback::NativeAppCommunication::kKeptCalls);
    // The last call sent carried 999, so finding it at the back shows that the limit drops older
    // calls and keeps the newest.
    EXPECT_EQ(app->naCommModel()->receivedCalls().back().arguments.toInt(), 999);
}

TEST_F(MainScreenFixture, ClosingTheWindowBeforeTheWindowInfoArrivesIsSafe)
{
    host.setMethodCallHandler([](const glaze::MethodCall&, const glaze::MethodResult& result) {
        // Answered later, after the window is gone.
        QTimer::singleShot(50, [result] {
            result.success(glaze::ValueMap{{QStringLiteral("isMasterWindow"), false}});
        });
    });
    launch();
    // Gives the app a turn of the event loop so that its question can go out before it is
    // destroyed.
    QCoreApplication::processEvents();
    app.reset();
    // The 50 ms timer runs in real time, so 150 ms is long enough for the answer to arrive with
    // the app already gone. Getting past this wait is what the test checks.
    korvid::test::waitUntil([] { return false; }, 150);
    SUCCEED();
}

}  // namespace

#include "main_screen_data_test.moc"
