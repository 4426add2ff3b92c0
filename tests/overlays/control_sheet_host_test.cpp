// The control sheet's host and factory in virtual time: which form the playback values give (with the log of
// contradicting values), the stream made from the playback record, the 15 s idle close, the selection kept over a
// second build, the one progress control of the VOD form and the VOD callbacks.
#include "app/overlays/bottom_sheet/bottom_sheet_factory.h"
#include "app/overlays/bottom_sheet/vod_bottom_sheet.h"
#include "tests/foundation/stdout_capture.h"
#include "tests/overlays/sheet_fixture.h"
#include "tests/support/case_names.h"

#include <QApplication>

#include <string>

namespace korvid::overlays::test {
namespace {

// Sets the playback globals, opens the control sheet or calls its host and factory directly, then
// checks the widget that results, its config() callbacks and the host's state. The parameterized
// suite combines the current stream, the live flag and the address, and compares the form and the
// log with a table. The other tests move virtual time with window.advance() and read the fixture's
// counters of closes, dialogs and drawer openings. The globals are filled in before open(),
// because the form is picked from them while the sheet is built.
enum class Current { None, Live, Movie };
enum class Form { Live, Vod };

struct FormCase {
    std::string name;
    Current current;
    bool liveFlag;
    QString url;
    Form form;
    bool mismatchLogged;
};

// WithParamInterface is used instead of TestWithParam because SheetFixture already brings in
// testing::Test; a second copy of that base would make the fixture ambiguous.
class SheetForm : public SheetFixture, public testing::WithParamInterface<FormCase> {};

TEST_P(SheetForm, Chosen)
{
    const FormCase& c = GetParam();
    if (c.current != Current::None) {
        XStream stream;
        stream.name = QStringLiteral("Now Playing");
        stream.streamId = QStringLiteral("5");
        stream.streamType = c.current == Current::Live ? QStringLiteral("live") : QStringLiteral("movie");
        globals.currentStream = stream;
    }
    globals.currentLiveStream = c.liveFlag;
    globals.currentUrl = c.url;
    korvid::test::StdoutCapture capture;
    QWidget* sheet = open(true);
    const QString log = capture.take();

    // Both casts are tested, so a null or foreign widget fails as well: both would give false
    // while one line expects true.
    EXPECT_EQ(qobject_cast<VODBottomSheetState*>(sheet) != nullptr, c.form == Form::Vod);
    EXPECT_EQ(qobject_cast<LiveTVBottomSheetState*>(sheet) != nullptr, c.form == Form::Live);
    EXPECT_EQ(log.contains(u"BottomSheetFactory: State mismatch detected!"), c.mismatchLogged) << log.toStdString();
    if (c.mismatchLogged) {
        EXPECT_TRUE(log.contains(QStringLiteral("currentLiveStream: %1").arg(c.liveFlag ? u"true" : u"false")));
        EXPECT_TRUE(log.contains(c.current == Current::None ? u"currentStream: null" : u"currentStream: Now Playing"));
        // The test addresses carry the user and password as path segments, so an address printed
        // in full would fail here. The mismatch row without an address passes these two lines
        // trivially.
        EXPECT_FALSE(log.contains(u"secretpass")) << "the address's password reached the log";
        EXPECT_FALSE(log.contains(u"someuser")) << "the address's user reached the log";
    }
}

const QString kLiveUrl = QStringLiteral("http://127.0.0.1:9/live/someuser/secretpass/7.ts");
const QString kMovieUrl = QStringLiteral("http://127.0.0.1:9/movie/someuser/secretpass/5.mp4");

// With a stream set, the live form needs both a live type and the flag; a live type with the flag
// off, or a movie with it on, gives Vod and a log entry. Without a stream and with the flag off,
// the address decides: none gives Live, a movie address gives Vod, both logged.
INSTANTIATE_TEST_SUITE_P(
    Cases, SheetForm,
    testing::Values(
        FormCase{"NothingPlayedGivesTheLiveForm", Current::None, false, {}, Form::Live, true},
        FormCase{"LiveFlagWithoutStreamGivesTheLiveForm", Current::None, true, kLiveUrl, Form::Live, false},
        FormCase{"ALiveChannelGivesTheLiveForm", Current::Live, true, kLiveUrl, Form::Live, false},
        FormCase{"ALiveStreamWithTheLiveFlagOffGivesTheVodForm", Current::Live, false, kLiveUrl, Form::Vod, true},
        FormCase{"AMovieWithTheLiveFlagOnGivesTheVodForm", Current::Movie, true, kLiveUrl, Form::Vod, true},
        FormCase{"AMovieGivesTheVodForm", Current::Movie, false, kMovieUrl, Form::Vod, false},
        FormCase{"AMovieAddressWithoutStreamGivesTheVodForm", Current::None, false, kMovieUrl, Form::Vod, true}),
    korvid::test::CaseName());

using ControlSheet = SheetFixture;

TEST_F(ControlSheet, TheFallbackStreamComesFromThePlaybackRecord)
{
    PlaybackState empty;
    const XStream unknown = BottomSheetFactory::createFallbackVODStream(empty);
    EXPECT_EQ(unknown.name, u"Unknown Title");
    EXPECT_EQ(unknown.streamId, u"0");
    EXPECT_EQ(unknown.streamType, u"movie");
    EXPECT_EQ(unknown.num, 0);
    EXPECT_EQ(unknown.rating, 0);
    EXPECT_EQ(unknown.added, 0);

    PlaybackState episode;
    episode.streamName = QStringLiteral("S01E02");
    episode.vodStreamId = QStringLiteral("812");
    episode.categoryIndex = QStringLiteral("33");
    episode.listType = ListType::Series;
    episode.seriesId = QStringLiteral("90");
    episode.seriesName = QStringLiteral("Show");
    episode.seriesYear = QStringLiteral("2001");
    const XStream stream = BottomSheetFactory::createFallbackVODStream(episode);
    EXPECT_EQ(stream.name, u"S01E02");
    EXPECT_EQ(stream.streamId, u"812");
    EXPECT_EQ(stream.categoryId, u"33");
    EXPECT_EQ(stream.streamType, u"series");
    EXPECT_EQ(stream.seriesId, u"90");
    EXPECT_EQ(stream.seriesName, u"Show");
    EXPECT_EQ(stream.seriesYear, u"2001");
    EXPECT_TRUE(stream.epgChannelId.isEmpty());
}

TEST_F(ControlSheet, TheVodSheetIsTitledFromTheRecordWhenTheStreamHasNoName)
{
    globals.currentUrl = kMovieUrl;
    auto* unknown = qobject_cast<VODBottomSheetState*>(open(false));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->config().streamName, u"Unknown Title");
    closeSheet();

    // The stream is set but its name is empty; the record's name has to win over the empty text
    // and over the placeholder.
    XStream nameless;
    nameless.streamType = QStringLiteral("movie");
    globals.currentStream = nameless;
    globals.playbackState.streamName = QStringLiteral("Recorded Name");
    auto* titled = qobject_cast<VODBottomSheetState*>(open(false));
    ASSERT_NE(titled, nullptr);
    EXPECT_EQ(titled->config().streamName, u"Recorded Name");
}

TEST_F(ControlSheet, TheIdleCloseFires15SecondsAfterTheLastReArm)
{
    globals.currentUrl = kMovieUrl;
    open(false);
    // The timer is armed again at 10 000 ms, so the close is due at 25 000 ms. A timer still
    // counting from the opening would fire at 15 000 ms, inside the next advance, and break the
    // closes == 0 check.
    window.advance(10'000);
    host->resetCloseTimer([this] { closeSheet(); });
    window.advance(MyBottomSheet::kCloseAfterIdleMs - 1);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(host->isOpen());
    window.advance(1);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(host->isOpen());
}

TEST_F(ControlSheet, AnIdleCloseNeverFollowsAnEarlierClose)
{
    globals.currentUrl = kMovieUrl;
    open(false);
    window.advance(5'000);
    // host->close() does not raise closes, so a later 1 would mean that the idle callback ran.
    // Re-arming after the close must have no effect; three idle periods leave room for an old
    // timer as well as a new one.
    host->close();
    host->resetCloseTimer([this] { closeSheet(); });
    window.advance(3 * MyBottomSheet::kCloseAfterIdleMs);
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(host->isOpen());
    EXPECT_EQ(host->sectionNotifier(), SheetSection::Unset);
    EXPECT_FALSE(host->isFullSize());
}

TEST_F(ControlSheet, ASecondBuildKeepsTheFirstSelection)
{
    // The arguments 3 and 2 are the history and action index. The second build's 5, 4 and Actions
    // are ignored because a selection is already remembered.
    QWidget* first = host->buildBottomSheet(true, 3, 2, SheetSection::History, {}, {}, false);
    QWidget* second = host->buildBottomSheet(true, 5, 4, SheetSection::Actions, {}, {}, false);
    EXPECT_EQ(host->historyIndexNotifier(), 3);
    EXPECT_EQ(host->actionIndexNotifier(), 2);
    EXPECT_EQ(host->sectionNotifier(), SheetSection::History);
    delete first;
    delete second;

    host->close();
    EXPECT_EQ(host->historyIndexNotifier(), -1);
    // The close has put the history index back to -1. Building with -1 and Unset stores no choice,
    // so the next build's 1, 0 and Actions are taken; 0 is a real index.
    QWidget* unset = host->buildBottomSheet(true, -1, -1, SheetSection::Unset, {}, {}, false);
    QWidget* later = host->buildBottomSheet(true, 1, 0, SheetSection::Actions, {}, {}, false);
    EXPECT_EQ(host->historyIndexNotifier(), 1) << "-1 leaves the remembered index open for a later build";
    EXPECT_EQ(host->actionIndexNotifier(), 0);
    EXPECT_EQ(host->sectionNotifier(), SheetSection::Actions);
    delete unset;
    delete later;
}

TEST_F(ControlSheet, TheVodSheetsShareOneProgressControl)
{
    globals.currentUrl = kMovieUrl;
    auto* first = qobject_cast<VODBottomSheetState*>(open(false));
    ASSERT_NE(first, nullptr);
    // QPointer becomes null when its widget is destroyed, so the check after closing can tell a
    // surviving control from a dangling address.
    QPointer<QWidget> node = first->config().progressFocusNode;
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->objectName(), u"VOD_Progress");
    EXPECT_EQ(window.focused(), node.data()) << "the progress control takes the focus";
    closeSheet();
    settle();
    ASSERT_NE(node, nullptr) << "the progress control outlives its sheet";

    for (int i = 0; i < 3; ++i) {
        auto* again = qobject_cast<VODBottomSheetState*>(open(false));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->config().progressFocusNode, node);
        closeSheet();
        settle();
    }
    int named = 0;
    // allWidgets() also finds widgets that are hidden or have no parent, so a spare control left
    // behind by one of the four openings would be counted.
    for (QWidget* widget : QApplication::allWidgets())
        named += widget->objectName() == u"VOD_Progress" ? 1 : 0;
    EXPECT_EQ(named, 1);
}

TEST_F(ControlSheet, VodTrackCallbacksOpenTheDialogsAndKeepTheSheet)
{
    globals.currentUrl = kMovieUrl;
    auto* sheet = qobject_cast<VODBottomSheetState*>(open(false));
    ASSERT_NE(sheet, nullptr);
    sheet->config().onAudio();
    sheet->config().onSubtitles();
    EXPECT_EQ(audioDialogs, 1);
    EXPECT_EQ(subtitleDialogs, 1);
    EXPECT_TRUE(host->isOpen());
    EXPECT_EQ(closes, 0);
}

TEST_F(ControlSheet, VodMenuAndSettingsRunTheirDrawer100MsAfterClosing)
{
    globals.currentUrl = kMovieUrl;
    for (const bool menus : {true, false}) {
        auto* sheet = qobject_cast<VODBottomSheetState*>(open(false));
        ASSERT_NE(sheet, nullptr);
        const int closesBefore = closes;
        (menus ? sheet->config().onMenus : sheet->config().onSettings)();
        EXPECT_EQ(closes, closesBefore + 1) << "the sheet closes at once";
        // Focus is put back on the page so that the drawer opening without focus shows the
        // callback cleared it, not that nothing had it.
        page->setFocus();
        settle();
        // 99 ms is still too early and 1 ms more reaches the delay. In the second round
        // rightArrows is still 0, as the first round raised leftArrows.
        window.advance(99);
        settle();
        EXPECT_EQ(menus ? leftArrows : rightArrows, 0);
        window.advance(1);
        settle();
        EXPECT_EQ(menus ? leftArrows : rightArrows, 1);
        EXPECT_FALSE(focusWhenDrawerOpened) << "focus is taken away before the drawer opens";
    }
}

TEST_F(ControlSheet, VodSearchHandsANewSearchListToTheEndDrawer)
{
    globals.currentUrl = kMovieUrl;
    for (int i = 0; i < 2; ++i) {
        auto* sheet = qobject_cast<VODBottomSheetState*>(open(false));
        ASSERT_NE(sheet, nullptr);
        sheet->config().onSearch();
        EXPECT_FALSE(host->isOpen());
    }
    // The size is asserted first because the next line indexes both entries; different pointers
    // show that the second search did not reuse the first list.
    ASSERT_EQ(endDrawerWidgets.size(), 2u);
    EXPECT_NE(endDrawerWidgets[0], endDrawerWidgets[1]);
}

}  // namespace
}  // namespace korvid::overlays::test
