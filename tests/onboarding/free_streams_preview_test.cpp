// The preview of a free playlist: its channels from a playlist stand-in on 127.0.0.1, playing one under the
// overlay, and saving the playlist as a source.
#include "app/onboarding/free_streams_channel_list.h"
#include "app/onboarding/free_streams_playback_overlay.h"
#include "app/onboarding/free_streams_preview_page.h"
#include "app/onboarding/free_streams_save_card.h"
#include "app/onboarding/free_streams_saving.h"
#include "tests/onboarding/form_fixture.h"
#include "tests/peers/http_origin.h"
#include "tests/support/case_names.h"

#include <QListView>
#include <QScrollBar>

namespace korvid::onboarding::test {
namespace {

std::string playlistOf(int count)
{
    std::string text = "#EXTM3U\n";
    for (int i = 1; i <= count; ++i) {
        // The first entry has no title, the second no group, the third an empty group.
        const std::string group = i == 2 ? "" : i == 3 ? R"( group-title="")" : R"( group-title="News")";
        const std::string title = i == 1 ? "" : "Station " + std::to_string(i);
        text += "#EXTINF:-1" + group + "," + title + "\nhttp://127.0.0.1:9/live/" + std::to_string(i) + ".ts\n";
    }
    return text;
}

// Serves playlist bodies from a local HTTP server and opens the preview page on them. open()
// registers the body before it opens the page, because the page starts from an address and
// downloads the playlist itself; openAt() skips the server for addresses that must not be fetched.
class FreeStreamsPreview : public FormFixture {
public:
    // The server has to run before any address is built, since start() is what returns the base
    // address.
    FreeStreamsPreview() { base = QString::fromStdString(origin.start()); }
    ~FreeStreamsPreview() override
    {
        // The order matters: the pages are popped, their deferred deletions are run at once, and
        // only then does the server stop. Otherwise a page could still be waiting for deletion
        // while the server and the fixture it uses are torn down.
        kit().navigator().popAll();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        origin.stop();
    }

    // Wraps one playlist as the view that the page expects, shown under the first of its
    // languages. The file name must be one that playlistFromFile() accepts and that has at least
    // one language, since both results are used directly.
    PlaylistView viewOf(const QString& file, const QString& url)
    {
        auto playlist = playlistFromFile({file, url}, forms->freeStreamsTables());
        EXPECT_TRUE(playlist.has_value());
        auto shared = std::make_shared<const FreeStreamsPlaylist>(*playlist);
        return {shared, shared->languages.front(), forms->freeStreamsTables().languageName(shared->languages.front())};
    }

    FreeStreamsPreviewPage* open(const std::string& body, const QString& file = QStringLiteral("us.m3u"))
    {
        origin.set("/" + file.toStdString(), peers::OriginResource::text(body));
        return openAt(file, base + u'/' + file);
    }
    FreeStreamsPreviewPage* openAt(const QString& file, const QString& url)
    {
        auto* page = new FreeStreamsPreviewPage(*forms, viewOf(file, url));
        kit().navigator().pushPageRoute(page, QStringLiteral("FreeStreamsPreviewPage"));
        // Waits for the download and the parsing to end before focus is given, so that keys act on
        // the finished list.
        settle([&] { return page->loaded(); });
        page->setFocus();
        QCoreApplication::processEvents();
        return page;
    }
    [[nodiscard]] QString route() { return kit().navigator().currentRouteName(); }

    peers::HttpOrigin origin;
    QString base;
};

TEST(FreeStreamsPreviewList, TenThousandEntriesAreListedWithTheirTitlesAndGroups)
{
    FreeStreamsPreview window;
    FreeStreamsPreviewPage* page = window.open(playlistOf(10'000));
    ASSERT_TRUE(page->errorText().isEmpty()) << page->errorText().toStdString();
    QAbstractItemModel* model = page->channelList()->model();
    ASSERT_EQ(model->rowCount(), 10'000);
    // Entry 1 has an empty title, so the list names it by its position.
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Channel 1"));
    EXPECT_EQ(model->index(0, 0).data(FreeStreamsChannelModel::GroupRole).toString(), QStringLiteral("News"));
    // The two ways of having no group differ: entry 2 lacks the attribute and is shown as
    // "Uncategorized", while entry 3 has an empty one and yields no group value at all.
    EXPECT_EQ(model->index(1, 0).data(FreeStreamsChannelModel::GroupRole).toString(), QStringLiteral("Uncategorized"));
    EXPECT_FALSE(model->index(2, 0).data(FreeStreamsChannelModel::GroupRole).isValid());
    EXPECT_EQ(model->index(9'999, 0).data().toString(), QStringLiteral("Station 10000"));

    // The rows, under a vertical scroll bar, are no wider than the list shows: nothing scrolls sideways.
    QListView* list = page->channelList();
    QCoreApplication::processEvents();
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    // A maximum of 0 means there is nothing to scroll to. The vertical bar is checked first
    // because it takes width from the viewport, which is when rows could become too wide.
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
    // right() is the last pixel column inside the row, so a row that exactly fills a viewport 500
    // pixels wide ends at 499.
    EXPECT_LE(list->visualRect(model->index(0, 0)).right(), list->viewport()->width());
}

TEST(FreeStreamsPreviewPlay, SelectPlaysLiveUnderTheOverlayAndBackClosesOverlayThenPage)
{
    FreeStreamsPreview window;
    FreeStreamsPreviewPage* page = window.open(playlistOf(3));
    window.press(Qt::Key_Down);
    window.press(Qt::Key_Return);
    ASSERT_NE(page->overlay(), nullptr);
    // The launch does not have to happen inside the key press, so the test waits for it before
    // reading the list of launches.
    window.runUntil([&] { return !window.launches.empty(); }, 100);
    ASSERT_EQ(window.launches.size(), 1U);
    EXPECT_EQ(window.launches[0].url, QStringLiteral("http://127.0.0.1:9/live/2.ts"));
    // The launch carries the playlist's label as its group, not the channel's own: entry 2 would
    // otherwise give "Uncategorized".
    EXPECT_EQ(window.launches[0].group, QStringLiteral("United States"));
    EXPECT_EQ(window.launches[0].source.name, QStringLiteral("Free Streams - United States"));
    // The source passed to the player exists for this launch only. Playing a channel must not save
    // the playlist in the registry.
    EXPECT_FALSE(window.globals.pds.contains(QStringLiteral("Free Streams - United States")));
    EXPECT_TRUE(page->overlay()->panelVisible());
    // The two steps bracket the moment the panel hides: still visible after 4,990 ms, gone after
    // 5,010 ms.
    window.advance(4'990);
    EXPECT_TRUE(page->overlay()->panelVisible());
    window.advance(20);
    EXPECT_FALSE(page->overlay()->panelVisible());

    // The first Back closes only the overlay, and the preview stays the current route. The second
    // Back pops the preview.
    window.press(Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(page->overlay(), nullptr);
    EXPECT_EQ(window.route(), QStringLiteral("FreeStreamsPreviewPage"));
    window.press(Qt::Key_Escape);
    EXPECT_EQ(window.route(), QStringLiteral("/"));
    // Leaving the preview stops nothing: the one launch is all the player was told.
    EXPECT_EQ(window.launches.size(), 1U);
}

TEST(FreeStreamsPreviewPlay, AFailedStartSaysSoAndClosesTheOverlay)
{
    FreeStreamsPreview window;
    // Set before any key is pressed, so that the very first launch fails.
    window.launchFailure = QStringLiteral("player unavailable");
    FreeStreamsPreviewPage* page = window.open(playlistOf(2));
    window.press(Qt::Key_Return);
    // The overlay is opened before the result of the launch is known, so the page has to take it
    // down again once the failure arrives.
    window.runUntil([&] { return page->overlay() == nullptr; }, 200);
    EXPECT_EQ(page->overlay(), nullptr);
    ASSERT_FALSE(window.toasts.isEmpty());
    EXPECT_TRUE(window.toasts.back().contains(QStringLiteral("Unable to launch this stream")))
        << window.toasts.back().toStdString();
    EXPECT_EQ(window.route(), QStringLiteral("FreeStreamsPreviewPage"));
}

// One unplayable link and the exact toast it must produce. The link is written as the address line
// of the first channel.
struct LinkCase {
    const char* name;
    const char* link;
    const char* toast;
};

class FreeStreamsPreviewLinks : public testing::TestWithParam<LinkCase> {};

TEST_P(FreeStreamsPreviewLinks, ALinkThatCannotBePlayedPlaysNothingAndSaysSo)
{
    FreeStreamsPreview window;
    FreeStreamsPreviewPage* page =
        window.open("#EXTM3U\n#EXTINF:-1,Odd\n" + std::string(GetParam().link) + "\n#EXTINF:-1,Next\nhttp://x/\n");
    window.press(Qt::Key_Return);
    // The condition is never true, so this runs for the whole limit. It gives a wrongly started
    // launch time to show up before the list is found empty.
    window.runUntil([] { return false; }, 30);
    EXPECT_TRUE(window.launches.empty());
    EXPECT_EQ(page->overlay(), nullptr);
    EXPECT_TRUE(window.toasts.contains(QString::fromUtf8(GetParam().toast))) << window.toasts.join(u'|').toStdString();
}

// The blank link has no address at all, while the local file is a complete address whose scheme is
// not among those allowed. The two get different messages, so the user can tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Table, FreeStreamsPreviewLinks,
    testing::Values(LinkCase{"Blank", "   ", "This channel does not include a playable stream URL."},
                    LinkCase{"LocalFile", "file:///etc/passwd",
                             "This channel cannot be played: only http, https, rtsp, rtp, udp, rtmp and mms addresses "
                             "are allowed."}),
    korvid::test::CaseName());

TEST(FreeStreamsPreviewKeys, AnEmptyPlaylistAnswersOnlyBack)
{
    FreeStreamsPreview window;
    FreeStreamsPreviewPage* page = window.open("#EXTM3U\n");
    // A playlist with a header and no channels is a valid load, not an error.
    ASSERT_TRUE(page->errorText().isEmpty());
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Return})
        window.press(key);
    EXPECT_TRUE(window.launches.empty());
    // With channels in the list, Up from the first one would focus the card. Here Up must do
    // nothing, and so the Return after it cannot save the playlist.
    EXPECT_FALSE(page->cardFocused());
    EXPECT_EQ(window.route(), QStringLiteral("FreeStreamsPreviewPage"));
    window.press(Qt::Key_Escape);
    EXPECT_EQ(window.route(), QStringLiteral("/"));
}

TEST(FreeStreamsPreviewKeys, UpFromTheFirstChannelReachesTheCardAndDownComesBack)
{
    FreeStreamsPreview window;
    FreeStreamsPreviewPage* page = window.open(playlistOf(3));
    // Down and Up go to channel 1 and back to 0, and only the next Up passes from the list to the
    // card.
    window.press(Qt::Key_Down);
    window.press(Qt::Key_Up);
    window.press(Qt::Key_Up);
    EXPECT_TRUE(page->cardFocused());
    // The keyboard focus itself moves to the card's widget, which then receives the Right and Down
    // keys; the page's own flag is not enough.
    EXPECT_EQ(window.focused(), page->saveCard());
    window.press(Qt::Key_Right);
    EXPECT_TRUE(page->saveCard()->closeSelected());
    // Down returns to the list whichever of the card's buttons is selected, and the channel
    // selection is still 0.
    window.press(Qt::Key_Down);
    EXPECT_FALSE(page->cardFocused());
    EXPECT_EQ(page->selectedIndex(), 0);
}

TEST(FreeStreamsPreviewLoad, APlaylistAddressThatIsNotAWebAddressIsNotDownloaded)
{
    FreeStreamsPreview window;
    // Uses openAt() because open() would build an http address on the local server. The expected
    // text names the address as the reason, so the page refuses it rather than reporting a failed
    // download.
    FreeStreamsPreviewPage* page = window.openAt(QStringLiteral("us.m3u"), QStringLiteral("file:///etc/us.m3u"));
    EXPECT_TRUE(page->errorText().contains(QStringLiteral("not an http or https address")))
        << page->errorText().toStdString();
}

// --- saving ---

TEST(FreeStreamsSaving, NamesTakeTheNextFreeNumber)
{
    ProviderRegistry registry;
    const QString base = QStringLiteral("Free Streams - United States");
    EXPECT_EQ(generateUniqueName(registry, base), base);
    registry.insertOrAssign(base, Provider{});
    // The plain label counts as the first, so the numbers start at 2. With the label and "(2)"
    // both taken, the next name is "(3)".
    EXPECT_EQ(generateUniqueName(registry, base), base + QStringLiteral(" (2)"));
    registry.insertOrAssign(base + QStringLiteral(" (2)"), Provider{});
    EXPECT_EQ(generateUniqueName(registry, base), base + QStringLiteral(" (3)"));
}

TEST(FreeStreamsSaving, TwoPlaylistsWithOneLabelSaveUnderTheLabelAndTheNextNumber)
{
    FreeStreamsPreview window;
    for (const char* file : {"us.m3u", "us.m3u8.m3u"}) {
        // Both rounds pass us.m3u as the file name, so the two playlists share the label "Free
        // Streams - United States". Only the addresses differ, which forces the second save to
        // take a numbered name instead of replacing the first.
        FreeStreamsPlaylist playlist =
            *window.viewOf(QStringLiteral("us.m3u"), window.base + u'/' + QString::fromLatin1(file)).playlist;
        // The coroutine uses the captures of a temporary lambda, which lives until the end of this
        // statement. It must therefore have finished when run() returns.
        window.run([&]() -> QCoro::Task<> {
            EXPECT_TRUE(co_await saveFreePlaylist(*window.forms, playlist));
        }());
    }
    EXPECT_EQ(window.storedNames(), (QStringList{QStringLiteral("Free Streams - United States"),
                                                 QStringLiteral("Free Streams - United States (2)")}));
    // Held in a local variable because the pointer from find() refers to an entry inside it.
    const ProviderRegistry registry = window.storedRegistry();
    const Provider* first = registry.find(QStringLiteral("Free Streams - United States"));
    ASSERT_NE(first, nullptr);
    const ProviderDetails stored = first->details;
    EXPECT_EQ(stored.m3uUrl, window.base + QStringLiteral("/us.m3u"));
    // A saved free playlist is a pure M3U source: its address is in m3uUrl, the panel url stays
    // empty, the programme guide is on and video on demand is off.
    EXPECT_FALSE(stored.vodEnabled);
    EXPECT_TRUE(stored.epgEnabled);
    EXPECT_TRUE(stored.url.isEmpty());
    // Each of the two saves loads the categories once and refreshes once.
    EXPECT_EQ(window.categoryLoads, 2);
    EXPECT_EQ(window.refreshes, 2);
    EXPECT_TRUE(window.toasts.contains(QStringLiteral("Saved Free Streams - United States (2). Loading channels...")));
}

TEST(FreeStreamsSaving, TwoQuickSelectsOnTheCardSaveOnceAndThePreviewClosesWithTrue)
{
    FreeStreamsPreview window;
    FreeStreamsPreviewPage* page = window.open(playlistOf(2));
    window.press(Qt::Key_Up);
    ASSERT_TRUE(page->cardFocused());
    window.press(Qt::Key_Return);
    // The second Return arrives before the test waits for the save to end. Were it to start a save
    // of its own, the store would also hold "Free Streams - United States (2)".
    window.press(Qt::Key_Return);
    window.settle([&] { return window.route() == u"/"; });
    EXPECT_EQ(window.route(), QStringLiteral("/"));
    EXPECT_EQ(window.storedNames(), QStringList{QStringLiteral("Free Streams - United States")});
}

TEST(FreeStreamsSaving, WithoutAMainScreenTheSourceIsStoredAndTheUserToldItIsNotLoaded)
{
    FreeStreamsPreview window;
    // Without a main screen there is nothing to refresh. The save still counts as successful and
    // returns true, and only the toast tells the user that the channels were not loaded.
    window.mainScreenExists = false;
    FreeStreamsPlaylist playlist =
        *window.viewOf(QStringLiteral("fr.m3u"), window.base + QStringLiteral("/fr.m3u")).playlist;
    window.run([&]() -> QCoro::Task<> {
        EXPECT_TRUE(co_await saveFreePlaylist(*window.forms, playlist));
    }());
    EXPECT_EQ(window.storedNames(), QStringList{QStringLiteral("Free Streams - France")});
    ASSERT_FALSE(window.toasts.isEmpty());
    EXPECT_TRUE(
        window.toasts.back().contains(QStringLiteral("Unable to refresh UI after saving Free Streams - France")))
        << window.toasts.back().toStdString();
}

TEST(FreeStreamsSaving, AStoreThatCannotBeWrittenLeavesTheRegistryAsItWas)
{
    // The store's folder is a plain file, so no write can succeed (whoever runs the test).
    const QString blocker = korvid::test::uniquePreferencesPath();
    {
        // The inner block closes the file before the fixture is built, leaving an ordinary file
        // where the store needs a folder.
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The plain form fixture is used because it takes the store's path, and nothing here needs the
    // playlist server.
    FormFixture window(blocker + QStringLiteral("/preferences.json"));
    auto playlist = playlistFromFile({QStringLiteral("fr.m3u"), QStringLiteral("http://127.0.0.1:9/fr.m3u")},
                                     window.forms->freeStreamsTables());
    ASSERT_TRUE(playlist.has_value());
    window.run([&]() -> QCoro::Task<> {
        // The failed write must be reported as false. The source must not remain in the registry
        // either, or the user would see an entry that is gone after a restart.
        EXPECT_FALSE(co_await saveFreePlaylist(*window.forms, *playlist));
    }());
    EXPECT_TRUE(window.storedNames().isEmpty());
    ASSERT_FALSE(window.toasts.isEmpty());
    EXPECT_TRUE(window.toasts.back().startsWith(QStringLiteral("Unable to save this playlist: ")))
        << window.toasts.back().toStdString();
    // After a failed save there is no new source to show, so the main screen is not refreshed.
    EXPECT_EQ(window.refreshes, 0);
}

}  // namespace
}  // namespace korvid::onboarding::test
