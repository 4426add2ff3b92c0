// The movie details page over a counting stand-in of the source's VOD-info reply, driven by keys in virtual time.
#include "app/details/details_button.h"
#include "app/details/stream_details.h"
#include "app/foundation/util/vod_progress.h"
#include "app/foundation/watch_history.h"
#include "app/widgets/focusable_dialog_option.h"
#include "tests/details/details_fixture.h"
#include "tests/support/case_names.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <map>

namespace korvid::test {
namespace {

// Fills all five blocks the page shows. The cast carries a tag so that tests can tell plain text
// from rendered markup, and tmdb_id is a number here although the history later holds it as text.
const QByteArray kFullReply =
    R"({"info":{"plot":"A heist.","cast":"Al <b>Pacino</b>","director":"Michael Mann","genre":"Crime",)"
    R"("releasedate":"1995-12-15","tmdb_id":949},"movie_data":{"stream_id":5,"name":"Heat"}})";

class MovieDetails : public testing::Test, public DetailsWindow {
protected:
    MovieDetails()
    {
        // The name is also part of the progress key and the history lookup, so the markup has to
        // pass through those unchanged as well as through the labels.
        movie.name = QStringLiteral("Heat <i>1995</i>");
        movie.streamId = QStringLiteral("5");
        movie.streamType = QStringLiteral("movie");
        movie.categoryId = QStringLiteral("1");
        movie.rating = 8;
    }

    // Returns after a short idle, not after the fetch, so with a delayed reply the page is still
    // loading. A test that needs the loaded page calls openLoaded() instead.
    details::StreamDetails& open()
    {
        auto* page = new details::StreamDetails(services(), movie, source);
        kit->navigator().pushPageRoute(page, QStringLiteral("/stream_details"));
        pages.push_back(page);
        idle(50);
        return *page;
    }
    // Pops whatever route is on top, so the details page must still be there. Treat a reference
    // obtained from open() as invalid from here on.
    void close()
    {
        kit->navigator().pop();
        idle(50);
    }
    // Loading also ends when the reply is bad, so this serves the failure tests too. A timeout is
    // recorded as a failure but does not stop the test, and the page is still returned.
    details::StreamDetails& openLoaded()
    {
        details::StreamDetails& page = open();
        EXPECT_TRUE(settle([&page] { return !page.isLoading(); }));
        return page;
    }
    void saveProgress(qint64 ms) { util::saveVodProgress(globals, movie.streamType, movie.name, std::nullopt, ms); }
    // Asks the preferences for the key itself and not for a position, because a stored zero and a
    // removed key would otherwise look the same.
    [[nodiscard]] bool progressKeyStored()
    {
        return globals.prefs().contains(util::getVodProgressKey(movie.streamType, movie.name));
    }
    // Fetches the entry afresh on each call, so it shows what the page has just written. It is
    // null while the movie has no entry, so check that before reading a field.
    std::shared_ptr<MovieWatchHistoryItem> history()
    {
        return globals.watchHistory().getMovieHistory(source, movie.name);
    }

    XStream movie;
    std::vector<QPointer<details::StreamDetails>> pages;
};

TEST_F(MovieDetails, ASecondOpeningShowsTheFiveBlocksFromTheCache)
{
    vodReplies = {{kFullReply}};
    // The texts come as heading and value in turn, in this order. The cast is expected with its
    // tags intact, neither stripped nor escaped.
    const QStringList expected{QStringLiteral("Plot:"),         QStringLiteral("A heist."),
                               QStringLiteral("Cast:"),         QStringLiteral("Al <b>Pacino</b>"),
                               QStringLiteral("Director:"),     QStringLiteral("Michael Mann"),
                               QStringLiteral("Genres:"),       QStringLiteral("Crime"),
                               QStringLiteral("Release Date:"), QStringLiteral("1995-12-15")};
    EXPECT_EQ(openLoaded().detailsTexts(), expected);
    close();
    EXPECT_EQ(openLoaded().detailsTexts(), expected);
    EXPECT_EQ(vodRequests, 1) << "the second opening asks the source nothing";
}

TEST_F(MovieDetails, LeavingMidFetchCachesNothing)
{
    // A reply is its body, then an optional failure text, then an optional delay. The first takes
    // 1000 and the page closes well before that; the second answers the reopening at once.
    vodReplies = {{kFullReply, {}, 1000}, {kFullReply}};
    open();
    idle(100);
    close();
    // Runs past the first reply's delay, so it has arrived by the time the page is opened again.
    // Had it been cached, the request count would stay at 1.
    idle(1500);
    openLoaded();
    EXPECT_EQ(vodRequests, 2) << "the reply that arrived after closing was not cached";
}

// One faulty reply. With no failure text the body is delivered as it stands, and the message is
// then the one text the page shows in place of the blocks.
struct BadReply {
    const char* name;
    QByteArray body;
    const char* failure;
    const char* message;
};

class MovieDetailsBadReply : public MovieDetails, public testing::WithParamInterface<BadReply> {};

TEST_P(MovieDetailsBadReply, ShowsAMessageAndCachesNothing)
{
    // The good second reply is what reveals a cached failure: if the bad one had been kept, the
    // reopened page would show its message again.
    vodReplies = {{GetParam().body, QString::fromLatin1(GetParam().failure)}, {kFullReply}};
    EXPECT_EQ(openLoaded().detailsTexts(), QStringList{QString::fromLatin1(GetParam().message)});
    close();
    // Five blocks of a heading and a value make 10 texts.
    EXPECT_EQ(openLoaded().detailsTexts().size(), 10);
    EXPECT_EQ(vodRequests, 2);
}

// Two messages are told apart. A body that is there but cannot be parsed, such as HTML or cut-off
// JSON, could not be loaded; no body at all is a loading error, whether or not the source reported
// a failure.
INSTANTIATE_TEST_SUITE_P(Replies, MovieDetailsBadReply,
                         testing::Values(BadReply{"HtmlPage", "<html><body>Bad Gateway</body></html>", "",
                                                  "Could not load details."},
                                         BadReply{"Empty", "", "", "Error loading details."},
                                         BadReply{"CutOff", R"({"info":{"plot":"A he)", "", "Could not load details."},
                                         BadReply{"DownloadFails", "", "connection refused", "Error loading details."}),
                         CaseName());

struct ResumeRow {
    const char* name;
    qint64 savedMs;
    const char* playLabel;
    bool startOver;
};

class MovieResume : public MovieDetails, public testing::WithParamInterface<ResumeRow> {};

TEST_P(MovieResume, OffersResumeOnlyPastTenSeconds)
{
    vodReplies = {{kFullReply}};
    // Saved before the page opens, so that the page finds the position while it sets up its
    // buttons.
    saveProgress(GetParam().savedMs);
    details::StreamDetails& page = openLoaded();
    EXPECT_EQ(page.playButton()->text(), QString::fromLatin1(GetParam().playLabel));
    EXPECT_EQ(page.startOverButton()->isVisible(), GetParam().startOver);
}

// The limit is exclusive: 10'000 still says Play and 10'001 offers to resume. Labels drop the
// milliseconds and show hours only when there are some: 3'725'000 is 3600 + 120 + 5 seconds, so
// 01:02:05.
INSTANTIATE_TEST_SUITE_P(Progress, MovieResume,
                         testing::Values(ResumeRow{"Nothing", 0, "Play", false},
                                         ResumeRow{"TenSeconds", 10'000, "Play", false},
                                         ResumeRow{"JustPast", 10'001, "Resume from 00:10", true},
                                         ResumeRow{"PastAnHour", 3'725'000, "Resume from 01:02:05", true}),
                         CaseName());

TEST_F(MovieDetails, StartOverClearsTheKeyBeforePlaybackSeesProgressZero)
{
    vodReplies = {{kFullReply}};
    // Must lie above ten seconds, or the start-over button would be hidden and could not take the
    // focus.
    saveProgress(20'000);
    details::StreamDetails& page = openLoaded();
    // The main route alone. The launch records the navigator's depth at the hand-over, so a larger
    // number would mean that a page was still open.
    const int mainDepth = 1;
    page.startOverButton()->setFocus();
    KitWindow::key(Qt::Key_Return);
    // Fatal on failure, because the lines below index launches[0].
    ASSERT_TRUE(settle([this] { return !launches.empty(); }));
    EXPECT_FALSE(progressKeyStored());
    EXPECT_EQ(launches[0].progressMs, 0);
    EXPECT_EQ(launches[0].depth, mainDepth) << "playback is handed over after the pops";
}

// Unlike the other key tests this one sets no focus itself; the page has to put it on Play.
TEST_F(MovieDetails, OpensWithPlayFocusedSoTheFirstReturnPlays)
{
    vodReplies = {{kFullReply}};
    details::StreamDetails& page = openLoaded();
    EXPECT_EQ(QApplication::focusWidget(), page.playButton());
    KitWindow::key(Qt::Key_Return);
    ASSERT_TRUE(settle([this] { return !launches.empty(); }));
    EXPECT_EQ(launches[0].item.name, movie.name);
}

TEST_F(MovieDetails, PlayClosesEveryPageAboveTheMainRouteThenHandsOver)
{
    vodReplies = {{kFullReply}};
    saveProgress(65'000);
    // An extra route below the details page makes the depth 3, so popping just the details page
    // would leave 2 and fail the check.
    kit->navigator().pushPageRoute(new QLabel(QStringLiteral("opener")), QStringLiteral("/watch_history"));
    details::StreamDetails& page = openLoaded();
    page.playButton()->setFocus();
    KitWindow::key(Qt::Key_Space);
    // Checked straight after the key with no idle between: the pops happen while the key is
    // handled, and the launch comes later.
    EXPECT_EQ(kit->navigator().depth(), 1);
    EXPECT_TRUE(launches.empty()) << "the hand-over waits for the next turn of the event loop";
    ASSERT_TRUE(settle([this] { return !launches.empty(); }));
    // The launch carries the movie, its source, its category and the saved position of 65 seconds,
    // so Play resumes and does not restart.
    EXPECT_EQ(launches[0].value, (StreamLaunch{movie, source, QStringLiteral("1"), 65'000}));
    // Playback names the movie as what plays: the page names nothing of it first.
    EXPECT_FALSE(globals.lastVodStreamId);
    EXPECT_FALSE(globals.lastListType);
    EXPECT_TRUE(globals.currentProviderName.isEmpty());
    EXPECT_TRUE(globals.currentCategoryIndex.isEmpty());
    EXPECT_EQ(globals.initialSeekPositionMs, 0);
}

// The year stored before, the release date in the reply and the year expected after. The written
// flag says whether the entry may be touched at all.
struct YearRow {
    const char* name;
    std::optional<qint64> storedYear;  // none: the entry has no year
    bool hasEntry;
    QByteArray releaseDate;
    std::optional<qint64> expectedYear;
    bool written;
};

class MovieYear : public MovieDetails, public testing::WithParamInterface<YearRow> {};

TEST_P(MovieYear, IsWrittenOnlyWhenItDiffers)
{
    const YearRow& row = GetParam();
    // The date is spliced into the reply as raw JSON text, so a row must not use quotes or
    // backslashes in it.
    vodReplies = {{R"({"info":{"plot":"p","releasedate":")" + row.releaseDate +
                   R"(","tmdb_id":949},"movie_data":{"stream_id":5,"name":"Heat"}})"}};
    if (row.hasEntry)
        globals.watchHistory().updateMovieHistory(source, movie.name, row.storedYear, {});
    const qint64 before = row.hasEntry ? history()->lastWatchedTimestamp : 0;
    // Without this step a rewritten entry could get the same timestamp as before, and the
    // comparison below would miss the write.
    clock.advance(5000);
    openLoaded();
    if (!row.hasEntry) {
        EXPECT_EQ(history(), nullptr) << "a movie without an entry gets none";
        return;
    }
    EXPECT_EQ(history()->year, row.expectedYear);
    // The timestamp gives away a write that leaves the year the same, which comparing the year
    // could not show.
    EXPECT_EQ(history()->lastWatchedTimestamp != before, row.written);
    if (row.written) {
        EXPECT_EQ(history()->imdbId, QStringLiteral("949"));
    }
}

// Four digits in a row count as the year wherever they stand, so "released 2019" gives 2019. "May
// 19" has no such run, and the stored 2018 stays.
INSTANTIATE_TEST_SUITE_P(Releases, MovieYear,
                         testing::Values(YearRow{"EntryWithoutYear", std::nullopt, true, "2019-05-03", 2019, true},
                                         YearRow{"SameYear", 2019, true, "2019-05-03", 2019, false},
                                         YearRow{"OtherYear", 2018, true, "released 2019", 2019, true},
                                         YearRow{"NoFourDigits", 2018, true, "May 19", 2018, false},
                                         YearRow{"NoEntry", std::nullopt, false, "2019-05-03", std::nullopt, false}),
                         CaseName());

TEST_F(MovieDetails, ClearProgressForgetsThePosition)
{
    vodReplies = {{kFullReply}};
    saveProgress(30'000);
    // Progress lives in two places, the preference key and the history entry. Both are filled here
    // because clearing has to reset both.
    globals.watchHistory().updateMovieHistory(source, movie.name, 1995, {.progressMs = 30'000, .watched = false});
    details::StreamDetails& page = openLoaded();
    // The options the page's options button shows.
    const auto optionsOf = [this](details::StreamDetails& shown) {
        shown.optionsButton()->click();
        idle(50);
        std::map<QString, QWidget*> options;
        // Hidden widgets are found as well, so visibility decides what is really on offer. The
        // search covers the whole window, not just the page.
        for (widgets::FocusableDialogOption* option : view.findChildren<widgets::FocusableDialogOption*>())
            if (option->isVisible())
                options[option->title()] = option;
        return options;
    };
    const auto offered = optionsOf(page);
    ASSERT_TRUE(offered.count(QStringLiteral("Clear Progress"))) << "the options offer it while there is progress";
    QWidget* clear = offered.at(QStringLiteral("Clear Progress"));
    clear->setFocus();
    KitWindow::key(Qt::Key_Return);
    idle(100);
    EXPECT_FALSE(progressKeyStored());
    EXPECT_EQ(history()->progressMs, 0);
    close();
    // The old reference went with the closed page. A fresh page also proves that the cleared state
    // was stored and not merely shown.
    details::StreamDetails& reopened = openLoaded();
    EXPECT_EQ(reopened.playButton()->text(), QStringLiteral("Play"));
    const auto reoffered = optionsOf(reopened);
    EXPECT_TRUE(reoffered.count(QStringLiteral("Mark as Watched")));
    EXPECT_FALSE(reoffered.count(QStringLiteral("Clear Progress"))) << "without progress there is nothing to clear";
}

// Nothing was played and no entry exists, so the toggle has to create one. Its position must be
// the true 0, and its movie id is the number 5 made from a text.
TEST_F(MovieDetails, MarkingWatchedStoresTheRealPosition)
{
    vodReplies = {{kFullReply}};
    details::StreamDetails& page = openLoaded();
    page.watchedButton()->setFocus();
    KitWindow::key(Qt::Key_Return);
    ASSERT_NE(history(), nullptr);
    EXPECT_TRUE(history()->watched);
    EXPECT_EQ(history()->progressMs, 0) << "no invented two hours";
    EXPECT_EQ(history()->movieId, 5);
    EXPECT_EQ(page.watchedButton()->text(), QStringLiteral("Watched"));
}

TEST_F(MovieDetails, VlcPlaysThePagesMovieHere)
{
    vodReplies = {{kFullReply}};
    details::StreamDetails& page = openLoaded();
    page.vlcButton()->setFocus();
    KitWindow::key(Qt::Key_Return);
    ASSERT_TRUE(settle([this] { return !launches.empty(); }));
    // The launch is built without a position, so that field keeps its default, in contrast to the
    // 65'000 that Play hands over.
    EXPECT_EQ(launches[0].value, (StreamLaunch{movie, source, QStringLiteral("1")}));
    // A value of -1 is how this hand-over differs from Play, which reports zero or more.
    EXPECT_EQ(launches[0].progressMs, -1) << "the in-place player, not the launch";
    EXPECT_EQ(launches[0].depth, 1) << "handed over after the pops, as Play is";
}

// A QLabel left to detect its format may render such tags and hide them, so each label whose text
// holds a '<' must be set to plain text.
TEST_F(MovieDetails, NamesWithMarkupShowAsText)
{
    vodReplies = {{kFullReply}};
    details::StreamDetails& page = openLoaded();
    int shown = 0;
    for (const QLabel* label : page.findChildren<QLabel*>()) {
        if (label->text().contains(u'<')) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
            // Counted so that the test cannot pass by finding no labels with markup at all.
            ++shown;
        }
    }
    EXPECT_GE(shown, 3) << "the header's title, the name and the cast";
}

// The key table: where the focus starts, whether resume is shown, the key, and where the focus ends (or what ran).
enum class At { None, Play, Vlc, Watched, StartOver, Options };
enum class Ran { Nothing, Launch, Vlc, WatchedToggled };

// For a launch the end focus is not checked, since the page has closed by then; those rows put
// None there.
struct KeyRow {
    const char* name;
    bool resume;
    At from;
    Qt::Key key;
    At to;
    Ran ran;
};

class MovieKeys : public MovieDetails, public testing::WithParamInterface<KeyRow> {
protected:
    // None stands for the page itself. Call this only while the page is open, as it reads the
    // buttons from it.
    QWidget* widget(details::StreamDetails& page, At at)
    {
        switch (at) {
            case At::Play:
                return page.playButton();
            case At::Vlc:
                return page.vlcButton();
            case At::Watched:
                return page.watchedButton();
            case At::StartOver:
                return page.startOverButton();
            case At::Options:
                return page.optionsButton();
            case At::None:
                return &page;
        }
        return nullptr;
    }
};

TEST_P(MovieKeys, FollowTheTable)
{
    const KeyRow& row = GetParam();
    vodReplies = {{kFullReply}};
    // One minute is above the resume limit, so the start-over button is visible and can take part
    // in the moves.
    if (row.resume)
        saveProgress(60'000);
    details::StreamDetails& page = openLoaded();
    widget(page, row.from)->setFocus();
    KitWindow::key(row.key);
    idle(50);
    // A launch (Play or "VLC") hands over to the main screen: the page is gone.
    if (row.ran != Ran::Launch && row.ran != Ran::Vlc) {
        EXPECT_EQ(QApplication::focusWidget(), widget(page, row.to));
    }
    // Nothing has to mean neither a launch nor a history entry, so a key that toggles the watched
    // state by mistake is caught too.
    switch (row.ran) {
        case Ran::Nothing:
            EXPECT_TRUE(launches.empty());
            EXPECT_EQ(history(), nullptr);
            break;
        case Ran::Launch:
            ASSERT_EQ(launches.size(), 1u);
            EXPECT_GE(launches[0].progressMs, 0);
            break;
        case Ran::Vlc:
            ASSERT_EQ(launches.size(), 1u);
            EXPECT_EQ(launches[0].progressMs, -1);
            break;
        case Ran::WatchedToggled:
            ASSERT_NE(history(), nullptr);
            EXPECT_TRUE(history()->watched);
            break;
    }
}

// Moves stop at the ends and do not wrap. Up from start-over goes to Play even if the focus came
// from "VLC", and Space acts on Play but not on "VLC".
INSTANTIATE_TEST_SUITE_P(
    Table, MovieKeys,
    testing::Values(KeyRow{"RightFromPlay", false, At::Play, Qt::Key_Right, At::Vlc, Ran::Nothing},
                    KeyRow{"RightFromVlc", false, At::Vlc, Qt::Key_Right, At::Watched, Ran::Nothing},
                    KeyRow{"RightFromWatched", false, At::Watched, Qt::Key_Right, At::Watched, Ran::Nothing},
                    KeyRow{"RightFromStartOver", true, At::StartOver, Qt::Key_Right, At::StartOver, Ran::Nothing},
                    KeyRow{"LeftFromVlc", false, At::Vlc, Qt::Key_Left, At::Play, Ran::Nothing},
                    KeyRow{"LeftFromWatched", false, At::Watched, Qt::Key_Left, At::Vlc, Ran::Nothing},
                    KeyRow{"LeftFromStartOver", true, At::StartOver, Qt::Key_Left, At::Play, Ran::Nothing},
                    KeyRow{"LeftFromPlay", false, At::Play, Qt::Key_Left, At::Play, Ran::Nothing},
                    KeyRow{"DownToStartOver", true, At::Vlc, Qt::Key_Down, At::StartOver, Ran::Nothing},
                    KeyRow{"DownWithoutResume", false, At::Play, Qt::Key_Down, At::Play, Ran::Nothing},
                    KeyRow{"UpFromStartOver", true, At::StartOver, Qt::Key_Up, At::Play, Ran::Nothing},
                    KeyRow{"EnterOnPlay", false, At::Play, Qt::Key_Return, At::None, Ran::Launch},
                    KeyRow{"EnterOnVlc", false, At::Vlc, Qt::Key_Enter, At::None, Ran::Vlc},
                    KeyRow{"EnterOnWatched", false, At::Watched, Qt::Key_Return, At::Watched, Ran::WatchedToggled},
                    KeyRow{"SpaceOnPlay", false, At::Play, Qt::Key_Space, At::None, Ran::Launch},
                    KeyRow{"SpaceElsewhere", false, At::Vlc, Qt::Key_Space, At::Vlc, Ran::Nothing},
                    KeyRow{"OptionsLeftGoesToPlay", false, At::Options, Qt::Key_Left, At::Play, Ran::Nothing},
                    KeyRow{"OptionsEnterGoesToPlay", false, At::Options, Qt::Key_Return, At::Play, Ran::Nothing},
                    KeyRow{"OptionsDownScrolls", false, At::Options, Qt::Key_Down, At::Options, Ran::Nothing}),
    CaseName());

}  // namespace
}  // namespace korvid::test
