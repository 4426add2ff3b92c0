// The series page driven by keys in virtual time: the walk over headers and rows, the held key's own repeat, the
// resume prompt and the watched toggle.
#include "app/details/resume_dialog.h"
#include "app/details/series_details.h"
#include "app/foundation/watch_history.h"
#include "app/widgets/prompt_button.h"
#include "tests/details/details_fixture.h"
#include "tests/support/case_names.h"

#include <QLabel>
#include <QTest>

namespace korvid::test {
namespace {

using details::FocusedElement;
using details::SeriesSelection;

// Seasons "1".."n" with the given numbers of episodes; episode ids are "<season>0<number>".
QByteArray seriesBody(const std::vector<int>& counts, std::optional<int> seasonField = std::nullopt)
{
    QByteArray episodes;
    for (size_t s = 0; s < counts.size(); ++s) {
        if (s > 0)
            episodes += ',';
        const int season = static_cast<int>(s) + 1;
        episodes += QStringLiteral("\"%1\":[").arg(season).toUtf8();
        for (int n = 1; n <= counts[s]; ++n) {
            if (n > 1)
                episodes += ',';
            const QByteArray number = QByteArray::number(n);
            // The season field can differ from the key the episode is listed under: counts {2}
            // with a seasonField of 5 give the ids 101 and 102 under "1", each with season 5. The
            // title is left empty.
            episodes += R"({"id":")" + QByteArray::number(season) + '0' + number + R"(","episode_num":)" + number +
                        R"(,"title":"","container_extension":"mp4","season":)" +
                        QByteArray::number(seasonField.value_or(season)) + '}';
        }
        episodes += ']';
    }
    return R"({"seasons":[],"info":{"name":"Show","series_id":"7"},"episodes":{)" + episodes + "}}";
}

class SeriesKeys : public testing::Test, public DetailsWindow {
protected:
    // Returns once the list is loaded and the focus has settled. Watch history must be recorded
    // before this call, since it decides which seasons open and where the focus lands.
    details::SeriesDetails& open(const QByteArray& body)
    {
        seriesReplies = {{body}};
        XSeriesInfo series;
        series.name = QStringLiteral("Show");
        series.seriesId = QStringLiteral("7");
        series.releaseDate = QStringLiteral("2019-05-01");
        page = new details::SeriesDetails(services(), series, source);
        kit->navigator().pushPageRoute(page, QStringLiteral("/series_details"));
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns
        // nothing.
        EXPECT_TRUE(settle([this] { return !page->isLoading(); }));
        // The initial focus lands 300 ms after the list.
        idle(400);
        return *page;
    }
    // Looks up the focused widget anew for every key, so the same helper drives the page and,
    // while it is open, the resume prompt.
    void tap(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    [[nodiscard]] SeriesSelection selection() const { return page->model().selection; }
    // The name has to stay the same as the one open() gives its series, or the recorded progress
    // belongs to another show.
    void recordProgress(qint64 season, qint64 episode, qint64 progressMs)
    {
        globals.watchHistory().updateEpisodeHistory(source, QStringLiteral("Show"), season, episode, std::nullopt,
                                                    progressMs, false);
    }

    QPointer<details::SeriesDetails> page;
};

// The position counts the seasons from 0 and is not the season's key: header(1) is season "2" in
// these replies.
SeriesSelection header(int position)
{
    return {FocusedElement::SeasonHeader, -1, position};
}

// The index runs on through the episodes of all expanded seasons and skips collapsed ones, so it
// changes its meaning when a season above is opened or closed.
SeriesSelection row(int index, FocusedElement element = FocusedElement::Episode)
{
    return {element, index, -1};
}

struct Step {
    Qt::Key key;
    SeriesSelection after;
    // The complete set of open seasons after the key, so a key that opens or closes something by
    // accident fails its step.
    QSet<QString> expanded;
};

// Season 1 stays collapsed for the whole walk and its three episodes take no index. Rows 0 and 1
// are therefore the two episodes of season 2, and row 2 is the only episode of season 3.
TEST_F(SeriesKeys, OneWalkOverTheEdges)
{
    open(seriesBody({3, 2, 1}));
    ASSERT_EQ(selection(), header(0)) << "several seasons, no history: the first header";
    const QSet<QString> none;
    const QSet<QString> two{QStringLiteral("2")};
    const QSet<QString> twoThree{QStringLiteral("2"), QStringLiteral("3")};
    // Every step starts where the one before it ended, so after a failure only the first failing
    // step says much. The repeated Right and Left show that the walk along a row stops at its
    // ends.
    const std::vector<Step> walk{
        {Qt::Key_Down, header(1), none},  // a collapsed header: on to the next one
        {Qt::Key_Return, header(1), two},
        {Qt::Key_Down, row(0), two},  // into the first episode of the expanded season
        {Qt::Key_Right, row(0, FocusedElement::VlcButton), two},
        {Qt::Key_Right, row(0, FocusedElement::WatchButton), two},
        {Qt::Key_Right, row(0, FocusedElement::WatchButton), two},
        {Qt::Key_Left, row(0, FocusedElement::VlcButton), two},
        {Qt::Key_Left, row(0), two},
        {Qt::Key_Left, row(0), two},
        {Qt::Key_Down, row(1), two},
        {Qt::Key_Down, header(2), two},  // the season's last episode: the next header
        {Qt::Key_Return, header(2), twoThree},
        {Qt::Key_Down, row(2), twoThree},
        {Qt::Key_Down, row(2), twoThree},  // the last season's last episode: nothing
        {Qt::Key_Up, row(1), twoThree},
        {Qt::Key_Up, row(0), twoThree},
        {Qt::Key_Up, header(1), twoThree},  // the first visible episode: its season's header
        {Qt::Key_Up, header(0), twoThree},
        {Qt::Key_Up, {FocusedElement::Episode, -1, 0}, twoThree},  // the first header: the top of the page
    };
    int at = 0;
    for (const Step& step : walk) {
        tap(step.key);
        EXPECT_EQ(selection(), step.after) << "step " << at;
        EXPECT_EQ(page->model().expanded, step.expanded) << "step " << at;
        ++at;
    }
}

// An only season is open from the start, yet the focus begins on its header, so one Down reaches
// the first episode. The link ends in 101, which is season 1, a zero and episode 1.
TEST_F(SeriesKeys, VlcHandsTheEpisodeOverAfterThePagesAreGone)
{
    open(seriesBody({2}));
    ASSERT_EQ(selection(), header(0));
    tap(Qt::Key_Down);
    tap(Qt::Key_Right);
    ASSERT_EQ(selection(), row(0, FocusedElement::VlcButton));
    tap(Qt::Key_Return);
    ASSERT_TRUE(settle([this] { return !launches.empty(); }));
    EXPECT_EQ(launches[0].progressMs, -1) << "the in-place player, not the launch";
    EXPECT_EQ(launches[0].depth, 1) << "shown on the main screen, not heard behind the page";
    EXPECT_TRUE(launches[0].item.link.endsWith(QStringLiteral("/101.mp4")));
}

// The page moves at the press, again after 470 ms and then every 120 ms, hence the marks at 470,
// 590 and 710 ms, with a check one millisecond before the first two. By 710 ms the loop has also
// sent 25 system repeats; the index is still 3, so the page ignores them.
TEST_F(SeriesKeys, AHeldDownRepeatsOnThePagesOwnClockUntilKeyUp)
{
    open(seriesBody({10}));
    ASSERT_EQ(selection(), header(0));
    QWidget* target = QApplication::focusWidget();
    QTest::keyPress(target, Qt::Key_Down);
    EXPECT_EQ(selection(), row(0)) << "at the press";
    const auto autoRepeat = [target] {
        // The last argument marks the event as an automatic repeat, which is how the page can tell
        // it from a new press.
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(target, &repeat);
    };
    struct Mark {
        int atMs;
        int index;
    };
    int now = 0;
    for (const Mark& mark : {Mark{469, 0}, Mark{470, 1}, Mark{589, 1}, Mark{590, 2}, Mark{710, 3}}) {
        while (now < mark.atMs) {
            // The last step before a mark is cut short so that the clock lands on it exactly: 469
            // ms are fourteen steps of 33 and one of 7.
            const int step = std::min(33, mark.atMs - now);
            clock.advance(step);
            now += step;
            autoRepeat();
        }
        EXPECT_EQ(selection().episodeIndex, mark.index) << "at " << mark.atMs << " ms";
    }
    QTest::keyRelease(target, Qt::Key_Down);
    // Long enough for eight more moves at 120 ms each if the release had not stopped them.
    clock.advance(1000);
    EXPECT_EQ(selection().episodeIndex, 3) << "the release stops the repeat";
}

// Only the season of the started episode opens. Season 1 stays closed and takes no index, so
// episode 2 of season 2 is row 1.
TEST_F(SeriesKeys, AResumeTargetOpensItsSeasonAndFocusesTheEpisode)
{
    recordProgress(2, 2, 30'000);
    open(seriesBody({2, 3, 1}));
    EXPECT_EQ(page->model().expanded, QSet<QString>{QStringLiteral("2")});
    EXPECT_EQ(selection(), (SeriesSelection{FocusedElement::Episode, 1, -1}));
}

enum class Answer { Return, StartOver, Back };

struct PromptRow {
    const char* name;
    Answer answer;
    // The position the launch must carry, which is 0 for a start from the beginning.
    qint64 progressMs;
};

class SeriesResume : public SeriesKeys, public testing::WithParamInterface<PromptRow> {};

// Progress on the episode changes two things: the focus starts on its row instead of the header,
// and Return opens the prompt instead of playing. The recorded 65,000 ms are the 01:05 in the
// prompt's text.
TEST_P(SeriesResume, AskAndPlayFromTheChosenPosition)
{
    recordProgress(1, 1, 65'000);
    open(seriesBody({2}));
    ASSERT_EQ(selection(), row(0));
    tap(Qt::Key_Return);
    idle(50);
    details::ResumeDialog* prompt = page->resumePrompt();
    ASSERT_NE(prompt, nullptr);
    const QStringList texts = [prompt] {
        QStringList all;
        for (const QLabel* label : prompt->findChildren<QLabel*>())
            all << label->text();
        return all;
    }();
    EXPECT_TRUE(texts.contains(QStringLiteral("Resume at 01:05 or start from the beginning?")));

    // Sent to the page itself, because tap() would reach the prompt that holds the focus and prove
    // nothing about the page.
    QTest::keyClick(page, Qt::Key_Down);
    EXPECT_EQ(selection(), row(0)) << "the page ignores keys while the prompt is open";

    // Return alone takes the button focused at first, which resumes, and Right moves to the one
    // that starts over. Escape does not cancel: it resumes too, so every answer ends in a launch.
    switch (GetParam().answer) {
        case Answer::Return:
            tap(Qt::Key_Return);
            break;
        case Answer::StartOver:
            tap(Qt::Key_Right);
            tap(Qt::Key_Return);
            break;
        case Answer::Back:
            tap(Qt::Key_Escape);
            break;
    }
    ASSERT_TRUE(settle([this] { return !launches.empty(); }));
    EXPECT_EQ(launches[0].progressMs, GetParam().progressMs);
    EXPECT_EQ(launches[0].depth, 1) << "handed over once the pages are gone";
    EXPECT_TRUE(launches[0].item.link.endsWith(QStringLiteral("/101.mp4")));
    // The year is the first part of the release date that open() sets, and the two numbers are
    // season and episode.
    EXPECT_EQ(launches[0].value.series,
              (EpisodeOfSeries{QStringLiteral("7"), QStringLiteral("Show"), QStringLiteral("2019"), 1, 1}));
    // Playback names the episode as what plays: the page names nothing of it first.
    EXPECT_EQ(globals.playbackState.positionMs, 0);
    EXPECT_TRUE(globals.playbackState.seriesYear.isEmpty());
    EXPECT_FALSE(globals.currentSeriesId);
    EXPECT_EQ(globals.initialSeekPositionMs, 0);
}

INSTANTIATE_TEST_SUITE_P(Prompt, SeriesResume,
                         testing::Values(PromptRow{"Resume", Answer::Return, 65'000},
                                         PromptRow{"StartOver", Answer::StartOver, 0},
                                         PromptRow{"BackResumes", Answer::Back, 65'000}),
                         CaseName());

// Without recorded progress there is nothing to ask, so Return launches from 0 with no prompt in
// between.
TEST_F(SeriesKeys, AnUnstartedEpisodePlaysAtOnceFromTheStart)
{
    open(seriesBody({2}));
    tap(Qt::Key_Down);
    tap(Qt::Key_Return);
    EXPECT_EQ(page->resumePrompt(), nullptr);
    ASSERT_TRUE(settle([this] { return !launches.empty(); }));
    EXPECT_EQ(launches[0].progressMs, 0);
}

TEST_F(SeriesKeys, TheWatchedToggleTakesItsSeasonFromTheKeyboardOrTheButton)
{
    // The panel lists the episodes under "1" while their own season field says 5.
    open(seriesBody({2}, 5));
    tap(Qt::Key_Down);
    tap(Qt::Key_Right);
    tap(Qt::Key_Right);
    ASSERT_EQ(selection(), row(0, FocusedElement::WatchButton));
    tap(Qt::Key_Return);
    // The keyboard path records the episode's own season field, 5, although the episode is listed
    // under "1".
    const auto fromKeys = globals.watchHistory().getSeriesHistory(source, QStringLiteral("Show"));
    ASSERT_EQ(fromKeys.size(), 1u);
    EXPECT_EQ(fromKeys[0]->seasonNumber, 5);
    EXPECT_TRUE(fromKeys[0]->watched);
    EXPECT_EQ(fromKeys[0]->progressMs, 0) << "the real position, never an invented half hour";

    // Aims at the second episode's watched button, 16 + 55 = 71 pixels in from the row's right
    // edge and at half its height. A change to the row's layout needs a matching change here.
    const QRect rect = page->list()->episodeRect(1);
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, QPoint(rect.right() - 16 - 55, rect.center().y()));
    const auto both = globals.watchHistory().getSeriesHistory(source, QStringLiteral("Show"));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1]->seasonNumber, 1) << "the button counts the season it is listed under";
}

}  // namespace
}  // namespace korvid::test
