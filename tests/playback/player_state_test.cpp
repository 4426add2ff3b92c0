// The host's calls into the app: the player-state table, the rendering confirmation, what position reports write,
// the error toasts, and which events keep or clear a saved position.
#include "app/foundation/util/vod_progress.h"
#include "tests/playback/player_fixture.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

namespace korvid::test {
namespace {

using playback::IndicatorState;

class PlayerStateTest : public testing::Test {
protected:
    // Toasts are collected in order, so a test can compare the whole list and thereby notice a
    // second toast as well as a wrong one.
    PlayerStateTest()
    {
        w.globals.logger().setToastSink([this](const QString& text, int) { toasts << text; });
    }

    // Reports a player state as the host does, then lets `ms` of virtual time pass. The time
    // counts from the report: state("Playing", 499) stops one millisecond short of the half-second
    // confirmation.
    void state(const QString& name, int ms = 0)
    {
        w.host.send(QStringLiteral("mediaPlayerStateChanged"), name);
        settle(clock, ms);
    }
    // Sets the globals as they stand while a movie is current, without sending setMedia. The
    // stream's name matters: together with "movie" it is the key under which progress is saved and
    // looked up, so it must match the name a test later asks for.
    void movie(const QString& name)
    {
        w.globals.currentUrl = QStringLiteral("http://o/movie/u/p/9.mp4");
        w.globals.currentLiveStream = false;
        w.globals.currentProviderName = QStringLiteral("P");
        w.globals.currentStreamId = 9;
        XStream stream;
        stream.name = name;
        stream.streamType = QStringLiteral("movie");
        w.globals.currentStream = stream;
    }
    // Movie "M", stored at `resumeMs`, handed to the host to resume there while the host reports `reportedMs`.
    void resumeMovie(qint64 resumeMs, qint64 reportedMs)
    {
        // The order counts: the stored position, the seek target and the host's answer must all be
        // in place before setMedia starts, since the start takes up the target and later
        // getPosition calls get the answer.
        movie(QStringLiteral("M"));
        util::saveVodProgress(w.globals, QStringLiteral("movie"), QStringLiteral("M"), std::nullopt, resumeMs);
        w.globals.initialSeekPositionMs = resumeMs;
        w.host.answer(QStringLiteral("getPosition"), reportedMs);
        start(w.comm.setMedia(w.globals.currentUrl));
        settle(clock, 100);
    }
    // Looks up the fixed name "M", so it fits tests that called movie("M") or resumeMovie.
    auto storedProgress() { return util::getVodProgress(w.globals, QStringLiteral("movie"), QStringLiteral("M")); }

    // Declared before `w`, which keeps using it, so that the clock is built first and destroyed
    // last.
    glaze::VirtualClock clock;
    PlayerWindowState w{clock};
    QStringList toasts;
};

// One reported state and the three flags expected after it. Paused expects all three to be false:
// a paused player is neither playing, stopped nor buffering.
struct StateRow {
    const char* name;
    QString state;
    bool playing;
    bool stopped;
    bool buffering;
};

class StateTable : public PlayerStateTest, public testing::WithParamInterface<StateRow> {};

TEST_P(StateTable, SetsTheNotifiers)
{
    // Every row starts from Opening, so the flags are known beforehand: buffering alone is set.
    // The "Unknown" row expects just these values again, while the other rows, apart from Opening
    // and Buffering, must change them.
    state(QStringLiteral("Opening"));
    state(GetParam().state);
    EXPECT_EQ(w.comm.isPlaying(), GetParam().playing);
    EXPECT_EQ(w.comm.isStopped(), GetParam().stopped);
    EXPECT_EQ(w.comm.isBuffering(), GetParam().buffering);
}

// LoudnessChanged is expected to count as playing, although it names no playback state of its own.
INSTANTIATE_TEST_SUITE_P(States, StateTable,
                         testing::Values(StateRow{"Opening", QStringLiteral("Opening"), false, false, true},
                                         StateRow{"Buffering", QStringLiteral("Buffering"), false, false, true},
                                         StateRow{"Playing", QStringLiteral("Playing"), true, false, false},
                                         StateRow{"Paused", QStringLiteral("Paused"), false, false, false},
                                         StateRow{"Stopped", QStringLiteral("Stopped"), false, true, false},
                                         StateRow{"Error", QStringLiteral("Error"), false, true, false},
                                         StateRow{"Loudness", QStringLiteral("LoudnessChanged"), true, false, false},
                                         StateRow{"Unknown", QStringLiteral("Unknown"), false, false, true}),
                         CaseName());

TEST_F(PlayerStateTest, PlayingIsConfirmedHalfASecondLater)
{
    movie(QStringLiteral("M"));
    state(QStringLiteral("Opening"));
    state(QStringLiteral("Buffering"));
    EXPECT_TRUE(w.indicator.isVisible());
    // 499 ms after the report the wait is still on; the single millisecond that follows completes
    // the 500 ms. The hide reason is checked too, because the indicator could also have been
    // hidden by another path.
    state(QStringLiteral("Playing"), 499);
    EXPECT_TRUE(w.comm.isWaitingForRendering());
    settle(clock, 1);
    EXPECT_FALSE(w.comm.isWaitingForRendering());
    EXPECT_EQ(w.indicator.lastHideReason(), QStringLiteral("playing_state_confirmed"));
}

TEST_F(PlayerStateTest, PositionReportsWriteNothingBeyondTheTimer)
{
    movie(QStringLiteral("M"));
    int asked = 0;
    // Each answer is a multiple of 15 s, so the stored value shows which request it came from: the
    // fourth gives 4 * 15,000 = 60,000.
    w.host.respond(QStringLiteral("getPosition"), [&](const glaze::MethodCall&) {
        ++asked;
        return glaze::MethodReply{glaze::MethodReply::Kind::Success, glaze::Value(asked * 15'000), {}, {}, {}};
    });
    // 600 ms takes the player past the 500 ms confirmation, so the reports that follow meet a
    // player no longer waiting for its picture.
    state(QStringLiteral("Playing"), 600);
    const auto before = w.store.snapshot();
    // 240 reports, 250 ms apart, cover one minute, in which the 15 s timer fires four times. The
    // last report says 59,750, so a final position of 60,000 can only stem from the timer's own
    // request.
    for (int t = 0; t < 60'000; t += 250) {
        w.host.send(QStringLiteral("mediaPlayerPositionChanged"), glaze::Value(qint64{t}));
        settle(clock, 250);
    }
    EXPECT_EQ(asked, 4) << "the 15 s timer alone asks for the position";
    EXPECT_EQ(w.globals.playbackState.positionMs, 60'000);
    EXPECT_EQ(util::getVodProgress(w.globals, QStringLiteral("movie"), QStringLiteral("M")), 60'000);
    for (const glaze::MethodReply& reply : w.host.replies())
        EXPECT_TRUE(reply.isSuccess()) << "the host's integer time is a time in ms";
}

// Null details mean that the error arrives as the "Error" state; otherwise they are sent as the
// argument of onError.
struct ErrorRow {
    const char* name;
    glaze::Value details;
    QString toast;
};

class ErrorToasts : public PlayerStateTest, public testing::WithParamInterface<ErrorRow> {};

TEST_P(ErrorToasts, ShowTheMappedText)
{
    if (GetParam().details.isNull())
        state(QStringLiteral("Error"));
    else
        w.host.send(QStringLiteral("onError"), GetParam().details);
    settle(clock, 10);
    // Comparing the whole list also demands that one error yields exactly one toast.
    EXPECT_EQ(toasts, QStringList{GetParam().toast});
    EXPECT_TRUE(w.comm.isStopped());
}

// A 403 without a message gets a text of its own, another code is appended to the message, and a
// code given as the string "null" counts as none, leaving the message alone.
INSTANTIATE_TEST_SUITE_P(Details, ErrorToasts,
                         testing::Values(ErrorRow{"NoDetails", {}, QStringLiteral("Playback Error")},
                                         ErrorRow{"Forbidden", glaze::ValueMap{{QStringLiteral("httpCode"), 403}},
                                                  QStringLiteral("Access forbidden (403)")},
                                         ErrorRow{
                                             "OtherCode",
                                             glaze::ValueMap{{QStringLiteral("message"), QStringLiteral("Timeout")},
                                                             {QStringLiteral("httpCode"), 502}},
                                             QStringLiteral("Timeout (HTTP 502)")},
                                         ErrorRow{"NullCode",
                                                  glaze::ValueMap{{QStringLiteral("message"), QStringLiteral("Gone")},
                                                                  {QStringLiteral("httpCode"), QStringLiteral("null")}},
                                                  QStringLiteral("Gone")}),
                         CaseName());

TEST_F(PlayerStateTest, AStopOrASwitchKeepsTheSavedPositionARealEndClearsIt)
{
    movie(QStringLiteral("M"));
    // The position is put both in the store and in the playback state, since a stop must leave
    // both at 90,000 and a real end must reset both to 0.
    util::saveVodProgress(w.globals, QStringLiteral("movie"), QStringLiteral("M"), std::nullopt, 90'000);
    w.globals.playbackState.positionMs = 90'000;
    // 600 ms is past the confirmation yet well before the first 15 s tick, so the timer has no
    // part in what is checked after the stop.
    state(QStringLiteral("Playing"), 600);
    state(QStringLiteral("Stopped"), 10);
    EXPECT_EQ(util::getVodProgress(w.globals, QStringLiteral("movie"), QStringLiteral("M")), 90'000);
    EXPECT_EQ(w.globals.playbackState.positionMs, 90'000);

    // Plays again first, so that the end is reached by a running movie and not by the one just
    // stopped.
    state(QStringLiteral("Playing"), 600);
    w.host.send(QStringLiteral("onEndReached"));
    settle(clock, 10);
    EXPECT_EQ(util::getVodProgress(w.globals, QStringLiteral("movie"), QStringLiteral("M")), 0);
    EXPECT_EQ(w.globals.playbackState.positionMs, 0);
    EXPECT_TRUE(w.comm.isStopped());
}

TEST_F(PlayerStateTest, AResumeSeekIsTheHostsAndIsSavedOnceConfirmed)
{
    movie(QStringLiteral("M"));
    w.globals.initialSeekPositionMs = 600'000;
    start(w.comm.setMedia(w.globals.currentUrl));
    settle(clock, 100);
    state(QStringLiteral("Playing"), 100);
    EXPECT_EQ(w.indicator.currentState(), IndicatorState::seeking);
    // A report 400 ms past the target is near enough to confirm the seek. The playback state then
    // holds the target, 600,000, rather than the reported 600,400.
    w.host.send(QStringLiteral("mediaPlayerPositionChanged"), glaze::Value(qint64{600'400}));
    settle(clock, 10);
    EXPECT_FALSE(w.comm.isWaitingForRendering());
    EXPECT_EQ(w.globals.playbackState.positionMs, 600'000);
    // Goes beyond the 5 s after which an unconfirmed seek is sent again, which shows that the
    // confirmation has called off the repeat.
    settle(clock, 6000);
    EXPECT_TRUE(w.host.callsOf(QStringLiteral("seekToInitialPosition")).empty()) << "one seek per start";
}

TEST_F(PlayerStateTest, AnUnconfirmedResumeSeekIsSentOnceMore)
{
    movie(QStringLiteral("M"));
    w.globals.initialSeekPositionMs = 600'000;
    start(w.comm.setMedia(w.globals.currentUrl));
    settle(clock, 100);
    // No position report follows, so the seek stays unconfirmed and the repeat falls due 5 s after
    // Playing. The further 15 s bring the total to just over 20 s, where the wait ends without
    // another seek.
    state(QStringLiteral("Playing"), 5000);
    settle(clock, 10);
    EXPECT_EQ(w.host.callsOf(QStringLiteral("seekToInitialPosition")).size(), 1u);
    settle(clock, 15'000);
    EXPECT_EQ(w.host.callsOf(QStringLiteral("seekToInitialPosition")).size(), 1u);
    EXPECT_FALSE(w.comm.isWaitingForRendering());
    EXPECT_FALSE(w.indicator.isVisible()) << "the 20 s safety ends the wait";
}

// The player still shows the start of the media while the resume seek has not landed; neither the 15 s timer nor
// the save of the state the user leaves it in may replace the stored resume point with that.
struct LeftStateRow {
    const char* name;
    QString state;
};

class UnconfirmedResume : public PlayerStateTest, public testing::WithParamInterface<LeftStateRow> {};

TEST_P(UnconfirmedResume, KeepsTheSavedPosition)
{
    // The stored 40 minutes and the reported 5 s lie far apart, so a wrong save would show at
    // once.
    resumeMovie(2'400'000, 5000);
    // 15 s is enough for one timer tick but stays short of the 20 s at which the wait for the seek
    // is given up.
    state(QStringLiteral("Playing"), 15'000);
    EXPECT_FALSE(w.host.callsOf(QStringLiteral("getPosition")).empty()) << "the 15 s timer ticked";
    EXPECT_EQ(storedProgress(), 2'400'000);
    EXPECT_NE(w.globals.playbackState.positionMs, 5000);

    // Leaving the state may save a position as well, so both values are checked again after it.
    state(GetParam().state, 10);
    EXPECT_EQ(storedProgress(), 2'400'000);
    EXPECT_NE(w.globals.playbackState.positionMs, 5000);
}

INSTANTIATE_TEST_SUITE_P(LeftBy, UnconfirmedResume,
                         testing::Values(LeftStateRow{"Stop", QStringLiteral("Stopped")},
                                         LeftStateRow{"Pause", QStringLiteral("Paused")},
                                         LeftStateRow{"Error", QStringLiteral("Error")}),
                         CaseName());

// Between setMedia and the first "Playing" the host may still report on the media being replaced (its stop) or
// pause: the resume target handed over holds through both, so that the start of the media is never saved over it.
struct EarlyStateRow {
    const char* name;
    QString state;
    bool seekAwaited;  // a pause ends the wait for the resumed picture; the replaced media's stop does not
};

class BeforeTheFirstPlaying : public PlayerStateTest, public testing::WithParamInterface<EarlyStateRow> {};

TEST_P(BeforeTheFirstPlaying, TheResumeTargetHolds)
{
    // 245 ms is the start of the new media, the value that must not reach the store by way of the
    // early state or the later timer tick.
    resumeMovie(2'400'000, 245);
    state(GetParam().state, 10);
    EXPECT_EQ(storedProgress(), 2'400'000);

    state(QStringLiteral("Playing"), 100);
    // Compares two truth values, so each row checks its own case: after the replaced media's stop
    // the indicator must show seeking, after a pause it must not.
    EXPECT_EQ(w.indicator.currentState() == IndicatorState::seeking, GetParam().seekAwaited);
    // Together with the 100 ms above this passes the first 15 s tick, so the host's 245 has been
    // asked for before the stored position is checked.
    settle(clock, 15'000);
    EXPECT_FALSE(w.host.callsOf(QStringLiteral("getPosition")).empty()) << "the 15 s timer ticked";
    EXPECT_EQ(storedProgress(), 2'400'000);
    EXPECT_NE(w.globals.playbackState.positionMs, 245);
}

INSTANTIATE_TEST_SUITE_P(Reported, BeforeTheFirstPlaying,
                         testing::Values(EarlyStateRow{"ReplacedMediasStop", QStringLiteral("Stopped"), true},
                                         EarlyStateRow{"Pause", QStringLiteral("Paused"), false}),
                         CaseName());

TEST_F(PlayerStateTest, UnknownNamesAreAnsweredWithNullWrongArgumentsWithAnError)
{
    // An unknown method name gets a successful reply with a null result, while a state given as
    // the number 5 instead of a string gets an error.
    w.host.send(QStringLiteral("clearCache"));
    w.host.send(QStringLiteral("mediaPlayerStateChanged"), 5);
    settle(clock);
    // Must be an ASSERT: the lines below index the replies, which are expected in the order of the
    // two sends.
    ASSERT_EQ(w.host.replies().size(), 2u);
    EXPECT_TRUE(w.host.replies()[0].isSuccess());
    EXPECT_EQ(w.host.replies()[0].result, glaze::Value());
    EXPECT_EQ(w.host.replies()[1].kind, glaze::MethodReply::Kind::Error);
}

}  // namespace
}  // namespace korvid::test
