// The next episode against the stand-in Xtream panel: its order, the dialog with its keys and countdown on the
// window's virtual clock, the cooldown, the series cache and the automatic continuation.
#include "app/caches/json_metadata_cache.h"
#include "app/catalogue/series_cache.h"
#include "app/playback/next_episode_order.h"
#include "app/sources/xstream_utils.h"
#include "app/widgets/cached_network_image.h"
#include "tests/playback/next_episode_window.h"
#include "tests/support/case_names.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

// Joins the gtest fixture to the window helper. gtest builds a new fixture object for each test,
// so the members read below (host, toasts, results, clock) start afresh, and a test has to serve a
// series and start an episode itself before it asks for an offer.
class NextEpisodeTest : public testing::Test, public NextEpisodeWindow {};

// --- the order of episodes, through the automatic continuation ---

struct OrderRow {
    const char* name;
    const char* seriesId;
    // Written as season, number, title and id. Both numbers are the stored ones, which a code in
    // the title can override.
    std::vector<Episode> episodes;
    int season;
    int episode;
    QString expectedId;  // empty: nothing plays
};

class NextEpisodeOrder : public NextEpisodeTest, public testing::WithParamInterface<OrderRow> {};

// Each row plays one episode, runs the automatic continuation from there and looks at what was
// sent to be opened. No dialog takes part.
TEST_P(NextEpisodeOrder, PlaysTheSuccessorOrNothing)
{
    const OrderRow& row = GetParam();
    const QString seriesId = QString::fromUtf8(row.seriesId);
    serve(seriesInfoBody(row.seriesId, row.episodes));
    playEpisode(seriesId, row.season, row.episode);
    // Playing the first episode sends a URL of its own. Clearing here leaves only what the
    // continuation opens, so the size checks below can demand exactly one.
    host.clear();
    run(playback::series_helper::playNextEpisodeDirectly(services));
    settle(clock, 100);
    if (row.expectedId.isEmpty()) {
        EXPECT_TRUE(sentUrls().isEmpty());
    } else {
        // An ASSERT, because first() on an empty list is invalid and the test has to stop before
        // it.
        ASSERT_EQ(sentUrls().size(), 1);
        EXPECT_EQ(sentUrls().first(), episodeUrl(row.expectedId));
    }
    // Having no successor is a normal end and not an error, so rows with an empty expectedId must
    // stay silent too.
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
}

// Ids from seasons() join series, season and a two-digit number: 41201 is series 41, season 2,
// episode 1. In the title row "b" is stored as 1x3, but S02E05 makes it 2x5, which falls between
// 2x4 and 2x6 and so follows 2x4. In the duplicate row two entries claim 1x4, so the current
// episode is ambiguous and nothing plays, although 1x5 exists.
INSTANTIATE_TEST_SUITE_P(
    Table, NextEpisodeOrder,
    testing::Values(
        OrderRow{"LastOfSeasonOneGoesToSeasonTwo", "41", seasons("41", {{1, 10}, {2, 8}}), 1, 10,
                 QStringLiteral("41201")},
        OrderRow{"AMissingSeasonIsSkipped", "42", seasons("42", {{1, 3}, {3, 2}}), 1, 3, QStringLiteral("42301")},
        OrderRow{"ATitleCodeBeatsStoredNumbers",
                 "43",
                 {{1, 1, "Opening", "a"}, {1, 3, "S02E05", "b"}, {2, 4, "Before", "c"}, {2, 6, "After", "d"}},
                 2,
                 4,
                 QStringLiteral("b")},
        OrderRow{"StoredOrderDoesNotMatter",
                 "44",
                 {{1, 2, "", "y2"}, {0, 4, "", "y0"}, {1, 1, "", "y1"}},
                 1,
                 1,
                 QStringLiteral("y2")},
        OrderRow{
            "TwoEpisodesWithOneNumberGiveNone", "45", {{1, 4, "", "d1"}, {1, 4, "", "d2"}, {1, 5, "", "d3"}}, 1, 4, {}},
        OrderRow{"TheLastEpisodeHasNone", "46", seasons("46", {{1, 2}}), 1, 2, {}},
        OrderRow{"AnEpisodeNotInTheListHasNone", "47", seasons("47", {{1, 2}}), 4, 1, {}}),
    CaseName());

// Checks flattenEpisodes directly, without a window or playback. Season 0 sorts before season 1,
// and the entry with season -1 and number 0 does not appear in the result.
TEST(NextEpisodeOrdering, SpecialsComeFirstAndEpisodesWithoutNumbersAreLeftOut)
{
    // The entries are given out of order on purpose. "coded" is stored as 3x1, yet must come out
    // as 2x9 because of its title.
    const XSeries series = XSeries::fromJson(Json::parse(seriesInfoBody(
        "9", {{1, 1, "", "one"}, {-1, 0, "", "unnumbered"}, {0, 4, "", "special"}, {3, 1, "S02E09", "coded"}})));
    QStringList order;
    for (const playback::EpisodeWrapper& entry : playback::flattenEpisodes(series))
        order << QStringLiteral("%1:S%2E%3").arg(entry.episode.id).arg(entry.season).arg(entry.episodeNum);
    // Comparing the whole list checks the order, the resolved numbers and the absence of
    // "unnumbered" in one step.
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("special:S0E4"), QStringLiteral("one:S1E1"), QStringLiteral("coded:S2E9")}));
}

struct CoerceRow {
    const char* name;
    Json value;
    // nullopt means the value does not count as a number. That is different from 0, which is a
    // usable season number.
    std::optional<qint64> expected;
};

class CoerceToInt : public testing::TestWithParam<CoerceRow> {};

// Panel replies may carry a number as text, so "12" gives 12, while 3.9 is cut to 3 and not
// rounded to 4. A boolean is refused and does not become 1 or 0.
TEST_P(CoerceToInt, ReadsNumbersLeniently)
{
    EXPECT_EQ(playback::series_helper::coerceToInt(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, CoerceToInt,
                         testing::Values(CoerceRow{"Integer", Json(7), 7}, CoerceRow{"DigitsText", Json("12"), 12},
                                         CoerceRow{"RealIsTruncated", Json(3.9), 3},
                                         CoerceRow{"WordText", Json("x"), std::nullopt},
                                         CoerceRow{"Boolean", Json(true), std::nullopt},
                                         CoerceRow{"Null", Json(), std::nullopt}),
                         CaseName());

// --- the dialog ---

TEST_F(NextEpisodeTest, OffersTheNextSeasonAndPlaysItWhenTheCountdownEnds)
{
    // The current episode, 1x10, is the last of its season, so the offer has to cross into season
    // 2 and show 2x1.
    serve(seriesInfoBody("77", seasons("77", {{1, 10}, {2, 8}})));
    playEpisode(QStringLiteral("77"), 1, 10);
    host.clear();

    NextEpisodeDialog* shown = offer();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(dialogCount(), 1);
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("Next Episode")));
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("Show")));
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("(2020)")));
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("Season 2")));
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("E1: Chapter 2.1")));
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("Playing next episode in 10 seconds...")));
    // Button 1 is Play Now and 0 is Cancel, so Enter on an untouched dialog plays.
    EXPECT_EQ(shown->selectedButton(), 1);
    // The dialog sits in the window's UI view, never in a window of its own.
    EXPECT_TRUE(view.isAncestorOf(shown));
    EXPECT_FALSE(shown->isWindow());

    // Ten seconds less nine leaves one. Nothing may have been sent yet; the next tick brings the
    // count to zero and starts the episode.
    tick(9);
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("Playing next episode in 1 seconds...")));
    EXPECT_TRUE(sentUrls().isEmpty());
    tick(1);
    settle(clock, 100);
    EXPECT_EQ(dialogCount(), 0);
    ASSERT_EQ(sentUrls().size(), 1);
    EXPECT_EQ(sentUrls().first(), episodeUrl(QStringLiteral("77201")));
    // The result tells a countdown that ran out ("auto_played") from a press on the button
    // ("play_now"), though both open the same episode.
    EXPECT_EQ(results, QStringList{QStringLiteral("auto_played")});
    EXPECT_FALSE(flow().cooldownStartMs.has_value());

    // The stored record must name the episode just started, 2x1, and no longer 1x10.
    const Json record = Json::parse(utf8(globals.prefs().getString(QStringLiteral("currently_playing_series"))));
    EXPECT_EQ(record["seriesId"], "77");
    EXPECT_EQ(record["seriesSeasonNum"], 2);
    EXPECT_EQ(record["seriesEpisodeNum"], 1);
    EXPECT_EQ(record["seriesName"], "Show");

    // No cooldown after an automatic play: the next offer comes at once, for the episode after it.
    mediaTaken();
    ASSERT_NE(offer(), nullptr);
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("E2: Chapter 2.2")));
}

// With the countdown off, the dialog closes only on an answer, so the keys can be checked one by
// one without time interfering.
TEST_F(NextEpisodeTest, KeysChooseAndAnswer)
{
    serve(seriesInfoBody("78", seasons("78", {{1, 3}})));
    playEpisode(QStringLiteral("78"), 1, 1);
    host.clear();
    ASSERT_NE(offer(NextEpisodeOffer{.showCountdown = false}), nullptr);
    EXPECT_FALSE(dialog()->countdownRunning());
    pressOnDialog(Qt::Key_Left);
    EXPECT_EQ(dialog()->selectedButton(), 0);
    // The selected index and the Qt keyboard focus are two separate states. Both are checked after
    // each move because they have to agree.
    EXPECT_TRUE(dialog()->cancelButton()->hasFocus());
    pressOnDialog(Qt::Key_Right);
    EXPECT_EQ(dialog()->selectedButton(), 1);
    EXPECT_TRUE(dialog()->playNowButton()->hasFocus());
    pressOnDialog(Qt::Key_Up);  // not the dialog's: passed on, nothing changes
    EXPECT_EQ(dialog()->selectedButton(), 1);
    tick(30);  // no countdown: it waits
    // Stops the test here if the dialog has gone, since the next lines press a key on it.
    ASSERT_NE(dialog(), nullptr);
    pressOnDialog(Qt::Key_Return);
    settle(clock, 100);
    EXPECT_EQ(dialogCount(), 0);
    ASSERT_EQ(sentUrls().size(), 1);
    EXPECT_EQ(sentUrls().first(), episodeUrl(QStringLiteral("78102")));
    EXPECT_EQ(results, QStringList{QStringLiteral("play_now")});
    EXPECT_FALSE(flow().cooldownStartMs.has_value());
}

// Moving the selection to Cancel is not an answer. The countdown runs on from 10 to 7 to 1, and at
// zero it plays the next episode whatever button is selected.
TEST_F(NextEpisodeTest, CancelledSelectionStillPlaysWhenTheCountdownEnds)
{
    serve(seriesInfoBody("79", seasons("79", {{1, 3}})));
    playEpisode(QStringLiteral("79"), 1, 2);
    host.clear();
    ASSERT_NE(offer(), nullptr);
    tick(3);
    pressOnDialog(Qt::Key_Left);
    EXPECT_EQ(dialog()->selectedButton(), 0);
    EXPECT_EQ(dialog()->secondsRemaining(), 7);
    tick(6);
    EXPECT_EQ(dialog()->secondsRemaining(), 1);
    tick(1);
    settle(clock, 100);
    EXPECT_EQ(dialogCount(), 0);
    ASSERT_EQ(sentUrls().size(), 1);
    EXPECT_EQ(sentUrls().first(), episodeUrl(QStringLiteral("79103")));
    EXPECT_EQ(results, QStringList{QStringLiteral("auto_played")});
}

// Follows the cooldown on the virtual clock: a cancel starts it, an automatic offer inside ten
// minutes gives no dialog, and one after that is shown again.
TEST_F(NextEpisodeTest, ACancelHoldsAutomaticOffersForTenMinutes)
{
    serve(seriesInfoBody("80", seasons("80", {{1, 3}})));
    playEpisode(QStringLiteral("80"), 1, 1);
    host.clear();
    ASSERT_NE(offer(), nullptr);
    pressOnDialog(Qt::Key_Escape);
    EXPECT_EQ(dialogCount(), 0);
    EXPECT_TRUE(flow().cooldownStartMs.has_value());
    // Runs the full length of the countdown after the cancel, to prove that it stopped with the
    // dialog and cannot start an episode later.
    tick(10);
    EXPECT_TRUE(sentUrls().isEmpty());

    // Nine minutes plus the ten ticks is still inside the ten minutes, so the offer is refused.
    // Two more minutes bring it past eleven, and the offer is shown.
    clock.advance(9 * 60'000);
    EXPECT_EQ(offer(), nullptr);
    clock.advance(2 * 60'000);
    ASSERT_NE(offer(), nullptr);

    // Enter on Cancel cancels too; an explicit request a minute later is shown all the same.
    pressOnDialog(Qt::Key_Left);
    // Key_Enter is the keypad key, which Qt reports apart from the Key_Return used in the test
    // above. Here it must act on the selected button, Cancel.
    pressOnDialog(Qt::Key_Enter);
    EXPECT_EQ(dialogCount(), 0);
    clock.advance(60'000);
    EXPECT_EQ(offer(), nullptr);
    ASSERT_NE(offer(NextEpisodeOffer{.showCountdown = false, .ignoreCooldown = true, .isManualCall = true}), nullptr);
    pressOnDialog(Qt::Key_Backspace);
    EXPECT_EQ(dialogCount(), 0);
    // One entry for each way of cancelling used here: Escape, Enter on Cancel and Backspace.
    EXPECT_EQ(results, QStringList(3, QStringLiteral("cancelled")));
    EXPECT_TRUE(sentUrls().isEmpty());
}

TEST_F(NextEpisodeTest, TheEndAndTheTrackingTriggerInOneSecondGiveOneDialogAndOneSearch)
{
    serve(seriesInfoBody("81", seasons("81", {{1, 3}})));
    playEpisode(QStringLiteral("81"), 1, 1);
    host.send(QStringLiteral("onEndReached"));
    settle(clock, 400);
    // The flag goes up as soon as an offer begins, possibly before the dialog exists. That is what
    // makes the second trigger below give way while the first is still searching.
    EXPECT_TRUE(flow().dialogShowing);
    playback::series_helper::showNextEpisodeDialogIfSeries(services, NextEpisodeOffer{.showCountdown = false});
    ASSERT_TRUE(pumpUntil([&] { return dialog() != nullptr; }));
    // Gives a wrongly accepted second trigger time to bring up its own dialog before the count is
    // taken.
    settle(clock);
    EXPECT_EQ(dialogCount(), 1);
    // One request shows that the second trigger stopped before its search, and did not merely fail
    // to show a dialog.
    EXPECT_EQ(seriesInfoRequests(), 1u);
}

TEST_F(NextEpisodeTest, NoOfferOverTheSeriesScreenAndTheNextTriggerTriesAgain)
{
    serve(seriesInfoBody("82", seasons("82", {{1, 3}})));
    playEpisode(QStringLiteral("82"), 1, 1);
    glaze::Navigator& navigator = kit().navigator();
    // The page is a bare QWidget, so the refusal can rest only on the route and not on the kind of
    // widget it holds.
    glaze::Route* details = navigator.pushPageRoute(new QWidget, QStringLiteral("/series_details"));
    EXPECT_EQ(offer(), nullptr);
    // A refused offer must leave the flag down, or the later trigger would be taken for a second
    // one and dropped. Zero requests show that the refusal comes before the search.
    EXPECT_FALSE(flow().dialogShowing);
    EXPECT_EQ(seriesInfoRequests(), 0u);
    navigator.removeRoute(details);
    EXPECT_NE(offer(), nullptr);
}

// The stored record may supply a missing series name, but only when its source is the one being
// played, because two sources can use the same series id for different shows.
TEST_F(NextEpisodeTest, AMissingSeriesNameComesFromTheRecordOfTheSameSourceOnly)
{
    serve(seriesInfoBody("90", seasons("90", {{1, 3}})));
    playEpisode(QStringLiteral("90"), 1, 1);
    // Nothing of the playback names the series any more.
    globals.currentStream->seriesName.clear();
    globals.playbackState.seriesName.clear();
    globals.lastSeriesName.reset();
    player.currentSeriesName.clear();
    // Starts from the current playback state, so the series id and the episode match, and replaces
    // just the source and the name. The two offers below therefore differ in the source alone.
    const auto storeRecord = [this](const char* source) {
        Json record = globals.playbackState.toJson();
        record["providerName"] = source;
        record["seriesName"] = "Recorded Show";
        globals.prefs().setString(QStringLiteral("currently_playing_series"), qs(record.dump()));
    };
    storeRecord("Elsewhere");
    // Without a usable name there is no offer. This also starts no cooldown, as the next offer
    // succeeds without ignoreCooldown.
    EXPECT_EQ(offer(NextEpisodeOffer{.showCountdown = false}), nullptr);
    storeRecord("Panel");
    ASSERT_NE(offer(NextEpisodeOffer{.showCountdown = false}), nullptr);
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("Recorded Show")));
}

// When something else clears the navigator, the dialog closes without an answer. That has to lower
// the flag and stop the countdown, but must not count as a cancel.
TEST_F(NextEpisodeTest, ADialogPoppedFromOutsideEndsTheOfferWithoutPlaying)
{
    serve(seriesInfoBody("89", seasons("89", {{1, 3}})));
    playEpisode(QStringLiteral("89"), 1, 1);
    host.clear();
    ASSERT_NE(offer(), nullptr);
    // Keeps the pointer because dialog() no longer finds it after the pop. Reading it below relies
    // on the widget still existing at that point.
    NextEpisodeDialog* popped = dialog();
    kit().navigator().popAll();
    EXPECT_EQ(dialogCount(), 0);
    EXPECT_FALSE(flow().dialogShowing);
    EXPECT_FALSE(popped->countdownRunning());
    // One second more than the whole countdown, so a timer that was still running would have
    // played by now.
    tick(11);
    EXPECT_TRUE(sentUrls().isEmpty());
    EXPECT_FALSE(flow().cooldownStartMs.has_value());
    EXPECT_NE(offer(), nullptr);
}

TEST_F(NextEpisodeTest, ACoverThatCannotLoadShowsThePlaceholder)
{
    serve(seriesInfoBody("83", seasons("83", {{1, 3}}), panelUrl.toStdString() + "/covers/missing.jpg"));
    playEpisode(QStringLiteral("83"), 1, 1);
    ASSERT_NE(offer(NextEpisodeOffer{.showCountdown = false}), nullptr);
    auto* cover = dialog()->findChild<widgets::CachedNetworkImage*>();
    ASSERT_NE(cover, nullptr);
    // The provider must carry the dialog's decode width, so that a large cover is not decoded at
    // its full size.
    EXPECT_EQ(cover->provider().maxWidth, NextEpisodeDialog::kCoverDecodeWidth);
    // The failure arrives through the network and the event loop, and errorWidget() is null until
    // then, hence the wait.
    ASSERT_TRUE(pumpUntil([&] { return cover->errorWidget() != nullptr; }));
    EXPECT_EQ(cover->errorWidget()->objectName(), QStringLiteral("NextEpisodeCoverPlaceholder"));
    // The dialog still answers.
    pressOnDialog(Qt::Key_Escape);
    EXPECT_EQ(dialogCount(), 0);
}

// Names come from the panel, and a QLabel left on its default AutoText would render such a string
// as rich text. Here the dialog is built directly, without a window or navigator.
TEST(NextEpisodeDialogText, NamesThatLookLikeMarkupAreShownAsWritten)
{
    const QString markup = QStringLiteral("<img src=x.png><b>B</b>");
    glaze::VirtualClock clock;
    Logger logger(clock);
    NextEpisodeDialog dialog(clock, nullptr, logger, {{}, markup, {}, markup, QStringLiteral("2"), markup}, false);
    QStringList written;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
        // text() returns the raw string in either format, so comparing it alone would prove
        // nothing. Collecting only PlainText labels makes the test fail if one of them goes back
        // to AutoText.
        if (label->textFormat() == Qt::PlainText)
            written << label->text();
    }
    EXPECT_TRUE(written.contains(markup)) << written.join(u'|').toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("Season ") + markup));
    EXPECT_TRUE(written.contains(QStringLiteral("E2: ") + markup));
}

// --- a movie is no episode ---

TEST_F(NextEpisodeTest, AMovieAfterAnEpisodeGetsNoOfferAndNoContinuation)
{
    serve(seriesInfoBody("84", seasons("84", {{1, 3}})));
    playEpisode(QStringLiteral("84"), 1, 1);
    playMovie();
    host.clear();
    // Even an explicit request that skips the cooldown is refused, so the reason can only be that
    // the current item is a movie.
    EXPECT_EQ(offer(NextEpisodeOffer{.ignoreCooldown = true, .isManualCall = true}), nullptr);
    run(playback::series_helper::playNextEpisodeDirectly(services));
    settle(clock, 100);
    EXPECT_TRUE(sentUrls().isEmpty());
    // The earlier episode must not be used as a starting point: no search is made for series 84.
    EXPECT_EQ(seriesInfoRequests(), 0u);
}

// --- the series cache and broken replies ---

TEST_F(NextEpisodeTest, ASecondSearchIsServedFromTheSeriesCache)
{
    serve(seriesInfoBody("85", seasons("85", {{1, 3}})));
    playEpisode(QStringLiteral("85"), 1, 1);
    ASSERT_NE(offer(NextEpisodeOffer{.showCountdown = false}), nullptr);
    pressOnDialog(Qt::Key_Escape);
    EXPECT_EQ(seriesInfoRequests(), 1u);
    // The Escape above started the cooldown, so it has to be ignored here for the second search to
    // take place at all.
    ASSERT_NE(offer(NextEpisodeOffer{.showCountdown = false, .ignoreCooldown = true}), nullptr);
    EXPECT_EQ(seriesInfoRequests(), 1u);
}

TEST_F(NextEpisodeTest, ACorruptCachedSeriesIsDroppedAndFetchedAgain)
{
    serve(seriesInfoBody("86", seasons("86", {{1, 3}})));
    playEpisode(QStringLiteral("86"), 1, 1);
    // Has to be the key the search itself uses, built from source name and series id. With another
    // key the broken entry would go unread and the test would pass without checking anything.
    const QString key = parsedSeriesCacheKey(QStringLiteral("Panel"), QStringLiteral("86"));
    json_metadata_cache::JsonMetadataCache metadata(globals.logger());
    // Valid JSON with the wrong shapes: a number for the seasons, text for the info and a number
    // in place of a season's episode list. The fault therefore shows only when the series is built
    // from it.
    runTask(metadata.writeJsonMetadata(key, Json{{"seasons", 3}, {"info", "broken"}, {"episodes", {{"1", 5}}}}));
    ASSERT_NE(offer(NextEpisodeOffer{.showCountdown = false}), nullptr);
    EXPECT_EQ(seriesInfoRequests(), 1u);
    // Reads the entry back to check that the fetched series replaced the broken one. Otherwise
    // each later search would have to fetch again.
    const std::optional<Json> stored = runTask(metadata.readJsonMetadata(key));
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE((*stored)["episodes"].contains("1"));
    EXPECT_TRUE((*stored)["info"].is_object());
}

TEST_F(NextEpisodeTest, AShortSeriesInfoFileLeadsToADirectFetch)
{
    // A 60-byte reply lands in the HTTP cache, from where it would be served again without asking.
    peers::PeerFaults shortReply;
    shortReply.body = std::string(60, ' ');
    shortReply.etag = false;
    // Fresh for a day and without an ETag, so the HTTP cache can answer from its copy without
    // contacting the panel.
    shortReply.cacheControl = "max-age=86400";
    panel.setFaults("get_series_info", shortReply);
    {
        // This network manager and cache live only in the inner block. What remains for the
        // window's own search is the file they stored.
        QNetworkAccessManager network;
        simple_http_cache::HttpCache http(globals.logger(), clock, network);
        XtreamFetchContext fetch{globals.logger(), http, {}};
        const auto file = runTask(XStreamUtils::getSeriesInfoFile(
            fetch, globals.pds.find(QStringLiteral("Panel"))->details, QStringLiteral("87")));
        // Confirms that the short reply really was stored; without it the rest of the test would
        // not exercise the fallback.
        ASSERT_EQ(QFileInfo(file.path).size(), 60);
    }
    serve(seriesInfoBody("87", seasons("87", {{1, 3}})));
    playEpisode(QStringLiteral("87"), 1, 1);
    ASSERT_NE(offer(NextEpisodeOffer{.showCountdown = false}), nullptr);
    // One request filled the cache above, and the second is the direct fetch that goes past it.
    // Had the stored file been trusted, the count would have stayed at 1.
    EXPECT_EQ(seriesInfoRequests(), 2u);
    EXPECT_TRUE(dialogTexts().contains(QStringLiteral("E2: Chapter 1.2")));
    EXPECT_TRUE(toasts.isEmpty()) << toasts.join(u'|').toStdString();
}

TEST_F(NextEpisodeTest, AShortFreshReplyEndsTheAutomaticContinuationWithAToast)
{
    serve(std::string(80, ' '));
    playEpisode(QStringLiteral("88"), 1, 1);
    host.clear();
    run(playback::series_helper::playNextEpisodeDirectly(services));
    EXPECT_TRUE(toasts.contains(QStringLiteral("Error auto-playing next episode. Check logs.")));
    EXPECT_TRUE(sentUrls().isEmpty());
    // Nothing was cached for series 88, so the first request is the normal fetch and the second
    // the direct one. Both bring 80 blanks, and only then does the toast appear.
    EXPECT_EQ(seriesInfoRequests(), 2u);
}

TEST_F(NextEpisodeTest, ASeriesIdWithPathPartsWritesNothingOutsideTheCache)
{
    const QDir root(sandboxRoot());
    // Lists the files under the sandbox that lie in no korvid folder, hidden ones included, so
    // that a stray dot file is noticed as well.
    const auto filesOutsideTheCache = [&root] {
        QStringList found;
        QDirIterator it(root.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The window's own preferences file lives beside the XDG folders.
            if (!path.contains(QStringLiteral("/korvid/")) && !QFileInfo(path).fileName().startsWith(u"prefs-"))
                found << path;
        }
        return found;
    };
    // Taken before the series is served and played, so that any file written from there on shows
    // up as a difference.
    const QStringList before = filesOutsideTheCache();
    serve(seriesInfoBody("1", seasons("1", {{1, 3}})));
    playEpisode(QStringLiteral("../../x"), 1, 1);
    // The dialog has to appear, since the file checks mean something only if the series was really
    // fetched and handled under this id.
    ASSERT_NE(offer(NextEpisodeOffer{.showCountdown = false}), nullptr);
    EXPECT_EQ(filesOutsideTheCache(), before);
    EXPECT_FALSE(QFileInfo::exists(root.filePath(QStringLiteral("x.json.gz"))));
}

}  // namespace
}  // namespace korvid::test
