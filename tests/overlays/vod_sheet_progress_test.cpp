// The VOD sheet's progress section against a FakeHost and a scripted proxy, in virtual time: the cached ranges a
// snapshot gives, the sizes of the cache line, redraws only for visible changes, and polls that fail or overlap.
#include "app/overlays/bottom_sheet/vod_cache_ranges.h"
#include "tests/foundation/stdout_capture.h"
#include "tests/overlays/vod_sheet_fixture.h"
#include "tests/support/case_names.h"

#include <string>

namespace korvid::overlays::test {
namespace {

// Checks what a poll brings into the sheet and what it leaves alone. A test sets the host's
// answers, the proxy's snapshot and the player's media id, then lets a poll read them, either the
// first one inside openMovie or a later one after kPollMs of virtual time. Inputs for the first
// poll must therefore be set before the sheet opens. Results are read from the sheet and from the
// bar's state, while the size texts are tested by direct calls without a sheet.
constexpr qint64 kTenMinutesMs = 600'000;

// An expected segment as fractions of the file. Spans hold their last byte, so the end is (last +
// 1) / total: bytes 0 to 249 of 1000 give 0.0 to 0.25.
struct Range {
    double start;
    double end;
    // True for a segment that starts at or after the tail's first byte: with a tail from 600, the
    // span 400 to 599 is not tail and 600 to 699 is.
    bool inTail;
};

struct SnapshotCase {
    std::string name;
    std::optional<LocalProxyCacheSnapshot> snapshot;
    // Unset means no cache line at all, which is what an absent snapshot and an unknown or zero
    // total must give.
    std::optional<QString> label;
    std::vector<Range> segments;
};

// Builds a snapshot from byte offsets, with both ends of spans and tail included. A tailEnd below
// tailStart, such as 600 and 599, therefore describes an empty tail, and leaving both out
// describes none.
LocalProxyCacheSnapshot snapshotOf(std::optional<qint64> total, std::vector<LocalProxyCachedSpan> spans,
                                   std::optional<qint64> tailStart = {}, std::optional<qint64> tailEnd = {})
{
    LocalProxyCacheSnapshot snapshot;
    snapshot.totalBytes = total;
    snapshot.spans = std::move(spans);
    snapshot.tailStart = tailStart;
    snapshot.tailEnd = tailEnd;
    return snapshot;
}

class VodCachedRanges : public VodSheetFixture, public testing::WithParamInterface<SnapshotCase> {};

TEST_P(VodCachedRanges, FollowTheProxysSnapshot)
{
    const SnapshotCase& c = GetParam();
    proxy.snapshot = c.snapshot;
    // The scripted proxy answers for its own id alone. Without this line no case would get a
    // snapshot, and those that expect nothing would pass without testing anything.
    player.currentProxyMediaId = proxy.mediaId;
    VODBottomSheetState* sheet = openMovie(kTenMinutesMs, 1000);
    ASSERT_NE(sheet, nullptr);

    const CachedRanges& ranges = sheet->cachedRanges();
    EXPECT_EQ(ranges.label, c.label);
    // Must stop the test on a mismatch, since the loop indexes both lists with one counter.
    ASSERT_EQ(ranges.segments.size(), c.segments.size());
    for (size_t i = 0; i < c.segments.size(); ++i) {
        EXPECT_DOUBLE_EQ(ranges.segments[i].start, c.segments[i].start) << i;
        EXPECT_DOUBLE_EQ(ranges.segments[i].end, c.segments[i].end) << i;
        EXPECT_EQ(ranges.segments[i].inTail, c.segments[i].inTail) << i;
    }
    EXPECT_EQ(sheet->progressBar()->state().cache.label, c.label) << "the bar draws what the poll found";
}

// The label gives the cached share of the ten minutes: 500 of 1000 bytes is 50% and 05:00. It is
// counted apart from the segments: in the backward-span case 500 to 400 adds nothing, while 1200
// to 1300 adds 101 bytes to the 100 at the start, hence 20% and 02:00 beside a single segment from
// 0.0 to 0.1.
INSTANTIATE_TEST_SUITE_P(
    Cases, VodCachedRanges,
    testing::Values(SnapshotCase{"HalfCachedInTwoSpans",
                                 snapshotOf(1000, {{0, 249}, {750, 999}}),
                                 QStringLiteral("Cached 05:00 (50%)"),
                                 {{0.0, 0.25, false}, {0.75, 1.0, false}}},
                    SnapshotCase{"ASpanFromTheTailStartIsTail",
                                 snapshotOf(1000, {{400, 599}, {600, 699}, {800, 999}}, 600, 999),
                                 QStringLiteral("Cached 05:00 (50%)"),
                                 {{0.4, 0.6, false}, {0.6, 0.7, true}, {0.8, 1.0, true}}},
                    SnapshotCase{"AnEmptyTailMarksNothing",
                                 snapshotOf(1000, {{600, 699}}, 600, 599),
                                 QStringLiteral("Cached 01:00 (10%)"),
                                 {{0.6, 0.7, false}}},
                    SnapshotCase{"ABackwardSpanAndOneBeyondTheEndGiveNone",
                                 snapshotOf(1000, {{500, 400}, {1200, 1300}, {0, 99}}),
                                 QStringLiteral("Cached 02:00 (20%)"),
                                 {{0.0, 0.1, false}}},
                    SnapshotCase{"UnknownTotalShowsNothing", snapshotOf(std::nullopt, {{0, 99}}), std::nullopt, {}},
                    SnapshotCase{"ZeroTotalShowsNothing", snapshotOf(0, {{0, 99}}), std::nullopt, {}},
                    SnapshotCase{"NoSnapshotShowsNothing", std::nullopt, std::nullopt, {}}),
    korvid::test::CaseName());

// Values on both sides of 1024 pin the step from whole bytes to one decimal. TB is the largest
// unit, so 4096 TB stays in TB instead of moving up again.
TEST(VodCacheLine, SizesAreWrittenInBinaryUnits)
{
    EXPECT_EQ(formatBytes(0), u"0 B");
    EXPECT_EQ(formatBytes(1023), u"1023 B");
    EXPECT_EQ(formatBytes(1024), u"1.0 KB");
    EXPECT_EQ(formatBytes(1536), u"1.5 KB");
    EXPECT_EQ(formatBytes(1'572'864), u"1.5 MB");
    EXPECT_EQ(formatBytes(1'073'741'824), u"1.0 GB");
    // The LL suffix makes the product 64-bit; in int it would overflow.
    EXPECT_EQ(formatBytes(2048LL * 1024 * 1024 * 1024), u"2.0 TB");
    EXPECT_EQ(formatBytes(4096LL * 1024 * 1024 * 1024 * 1024), u"4096.0 TB");

    // Without a known duration the line gives the cached size.
    const CachedRanges ranges =
        cachedRanges(snapshotOf(10'000, {{0, 1535}}), 0, [](qint64) { return QStringLiteral("never"); });
    // Bytes 0 to 1535 are 1536, or 1.5 KB. The time formatter returns "never" so that using it
    // despite the zero duration would show up in the label.
    EXPECT_EQ(ranges.label, u"Cached 1.5 KB");
}

using VodProgress = VodSheetFixture;

// Both later spans hold 2500 bytes like the first, so the label stays the same and the shift of
// the segment is the one thing that could cause a redraw.
TEST_F(VodProgress, AShiftTheBarCannotShowChangesNothing)
{
    proxy.snapshot = snapshotOf(10'000, {{0, 2499}});
    player.currentProxyMediaId = proxy.mediaId;
    VODBottomSheetState* sheet = openMovie(kTenMinutesMs, 1000);
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->cachedRanges().segments.size(), 1u);

    proxy.snapshot = snapshotOf(10'000, {{4, 2503}});  // 0.0004 further on, as much cached
    advanceAndSettle(VODBottomSheetState::kPollMs);
    EXPECT_EQ(sheet->cachedRanges().segments[0].start, 0.0) << "a 0.0004 shift is not applied, so nothing repaints";

    proxy.snapshot = snapshotOf(10'000, {{10, 2509}});  // 0.001: visible
    advanceAndSettle(VODBottomSheetState::kPollMs);
    EXPECT_DOUBLE_EQ(sheet->cachedRanges().segments[0].start, 0.001);

    // The proxy still has its snapshot, so it is the missing id alone that must clear the ranges.
    player.currentProxyMediaId.clear();
    advanceAndSettle(VODBottomSheetState::kPollMs);
    EXPECT_FALSE(sheet->cachedRanges().label) << "no longer through the proxy: the ranges go";
    EXPECT_TRUE(sheet->cachedRanges().segments.empty());
}

// The poll fails halfway: the position request still succeeds, with a new value, while the
// duration request gives an error. The new position must then be dropped too, so a poll applies as
// a whole or not at all.
TEST_F(VodProgress, AFailedPollKeepsTheLastGoodValues)
{
    proxy.snapshot = snapshotOf(1000, {{0, 499}});
    player.currentProxyMediaId = proxy.mediaId;
    VODBottomSheetState* sheet = openMovie(kTenMinutesMs, 60'000);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->positionMs(), 60'000);
    EXPECT_EQ(sheet->progressBar()->state().shownText, u"01:00");
    EXPECT_EQ(sheet->progressBar()->state().durationText, u"10:00");

    // Must exist before the failing poll runs, as the error is printed during it.
    korvid::test::StdoutCapture capture;
    hostEnd.answerError(QStringLiteral("getDuration"), QStringLiteral("PLAYER_GONE"));
    hostPositionMs = 65'000;
    advanceAndSettle(VODBottomSheetState::kPollMs);
    EXPECT_TRUE(capture.take().contains(u"Error updating VOD progress:"));
    EXPECT_EQ(sheet->positionMs(), 60'000);
    EXPECT_EQ(sheet->durationMs(), kTenMinutesMs);
    EXPECT_EQ(sheet->cachedRanges().label, u"Cached 05:00 (50%)");
    EXPECT_EQ(sheet->progressBar()->state().durationMs, kTenMinutesMs) << "the section stays drawn";

    // answerError took the place of the fixture's handler, so a working one has to be put back
    // before the next poll.
    hostEnd.respond(QStringLiteral("getDuration"), [this](const glaze::MethodCall&) {
        return glaze::MethodReply{glaze::MethodReply::Kind::Success, hostDurationMs, {}, {}, {}};
    });
    advanceAndSettle(VODBottomSheetState::kPollMs);
    EXPECT_EQ(sheet->positionMs(), 65'000) << "the next good poll applies";
}

// A held call is recorded by the host but left unanswered, so the call count shows how many polls
// have started. Four ticks pass and one request goes out.
TEST_F(VodProgress, ATickWhileAPollWaitsIsSkipped)
{
    VODBottomSheetState* sheet = openMovie(kTenMinutesMs, 1000);
    ASSERT_NE(sheet, nullptr);
    hostEnd.hold(QStringLiteral("getPosition"));
    const int before = hostCalls(QStringLiteral("getPosition"));
    for (int i = 0; i < 4; ++i)
        advanceAndSettle(VODBottomSheetState::kPollMs);
    EXPECT_EQ(hostCalls(QStringLiteral("getPosition")), before + 1) << "one poll in flight at a time";
    // Set before the release, because the held answer is expected to carry it: no virtual time
    // passes before the position is checked, so no later poll could have brought 2000.
    hostPositionMs = 2000;
    hostEnd.release(QStringLiteral("getPosition"));
    settle();
    EXPECT_EQ(sheet->positionMs(), 2000);
    advanceAndSettle(VODBottomSheetState::kPollMs);
    // Exactly one more, so the ticks skipped during the wait are not made up afterwards.
    EXPECT_EQ(hostCalls(QStringLiteral("getPosition")), before + 2) << "polling goes on after the answer";
}

// A duration of 0 stands for nothing loaded. The same open sheet must grow when a later poll
// brings a duration, and the check asks just for more than the empty height, leaving the exact
// layout free to change.
TEST_F(VodProgress, NothingLoadedLeavesAnEmptySpaceUntilADurationComes)
{
    VODBottomSheetState* sheet = openMovie(0, 0);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->progressBar()->height(), VodProgressBar::kEmptyHeight);
    hostDurationMs = kTenMinutesMs;
    advanceAndSettle(VODBottomSheetState::kPollMs);
    EXPECT_GT(sheet->progressBar()->height(), VodProgressBar::kEmptyHeight);
}

}  // namespace
}  // namespace korvid::overlays::test
