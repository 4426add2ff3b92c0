#pragma once

#include "app/foundation/favorite_channels.h"
#include "app/overlays/bottom_sheet/card_row.h"
#include "app/overlays/bottom_sheet/sheet_card.h"
#include "app/playback/timeshift.h"
#include "tests/overlays/sheet_fixture.h"

#include <QStringList>

#include <optional>
#include <stdexcept>

namespace korvid::overlays::test {

// Playback control and the player as the live sheet sees them: a timeshift state the test sets, operations that note
// their calls and answer as told (or fail with `failure`), and a player that is playing, paused or stopped.
struct FakePlayback {
    explicit FakePlayback(const glaze::Clock& clock_) : clock(clock_) {}

    const glaze::Clock& clock;
    bool timeshift = false;
    std::optional<qint64> position;
    qint64 offsetSeconds = 0;
    bool acts = true;
    QString failure;
    std::optional<EpgProg> programme;
    glaze::ValueList tracks;
    bool hasPlayer = true;
    bool stopped = false;
    QStringList calls;
    std::vector<qint64> seekTargets;
    std::vector<QString> launched;
    std::vector<QString> launchedFrom;  // the source of each launched channel
    bool channelFound = true;           // whether a launched channel's source holds it
    std::vector<QString> historyDialogs;

    static QCoro::Task<bool> answer(bool value) { co_return value; }

    // Notes the call; throws `failure` when one is set.
    QCoro::Task<bool> operation(const QString& call)
    {
        calls << call;
        if (!failure.isEmpty())
            throw std::runtime_error(failure.toStdString());
        return answer(acts);
    }

    // Puts playback `secondsBehind` behind live, in timeshift.
    void behindLive(qint64 secondsBehind)
    {
        timeshift = true;
        position = clock.nowMs() - secondsBehind * 1000;
    }

    LiveSheetServices services()
    {
        LiveSheetServices s;
        s.isInTimeshiftMode = [this] {
            return timeshift;
        };
        s.timeshiftPosition = [this] {
            return position;
        };
        s.timeshiftPositionString = [this] {
            return timeshift && position ? playback::timeshiftPositionText((clock.nowMs() - *position) / 1000)
                                         : QStringLiteral("LIVE");
        };
        s.timeshiftPositionSeconds = [this] {
            return timeshift && position ? (clock.nowMs() - *position) / 1000 : 0;
        };
        s.positionTextAt = [this](qint64 at) {
            return playback::timeshiftPositionText((clock.nowMs() - at) / 1000);
        };
        s.programmeOnAir = [this](const XChannel&) {
            return programme;
        };
        s.bestIcon = [](const XChannel& channel) {
            return QStringLiteral("logo/%1").arg(channel.streamId);
        };
        s.rewind = [this](int seconds, XChannel) {
            if (acts && failure.isEmpty())
                behindLive(seconds);
            return operation(QStringLiteral("rewind %1").arg(seconds));
        };
        s.fastForward = [this](XChannel) {
            return operation(QStringLiteral("fastForward"));
        };
        s.jumpToPosition = [this](XChannel, double fraction) {
            return operation(QStringLiteral("jump %1").arg(fraction));
        };
        s.jumpToCurrentProgramStart = [this](XChannel) {
            return operation(QStringLiteral("startOfShow"));
        };
        s.jumpToPreviousProgramStart = [this](XChannel) {
            return operation(QStringLiteral("previousShow"));
        };
        s.exitTimeshiftMode = [this] {
            return operation(QStringLiteral("exitTimeshift"));
        };
        s.seekTo = [this](qint64 target, XChannel) {
            seekTargets.push_back(target);
            return operation(QStringLiteral("seek"));
        };
        s.launchVideoChan = [this](QString source, XChannel channel) {
            launched.push_back(channel.name);
            launchedFrom.push_back(source);
            return answer(channelFound);
        };
        s.hasPlayer = [this] {
            return hasPlayer;
        };
        s.isStopped = [this] {
            return stopped;
        };
        s.stop = [this] {
            calls << QStringLiteral("stop");
            stopped = true;
        };
        s.tracksInfo = [this] {
            return tracks;
        };
        s.showLiveTVHistoryDialog = [this](const XChannel& channel, const std::function<void()>&) {
            historyDialogs.push_back(channel.name);
        };
        return s;
    }
};

// A live sheet over a fake playback side, whose toasts are kept.
class LiveSheetFixture : public SheetFixture {
public:
    FakePlayback fake{window.clock};
    QStringList toasts;

    LiveSheetFixture() { live = fake.services(); }

    void SetUp() override
    {
        SheetFixture::SetUp();
        globals.logger().setToastSink([this](const QString& message, int) { toasts << message; });
    }

    // A history of `entries` channels whose last (the one playing) keeps an archive of `archiveDays` days, played
    // from source "Local" in category "7".
    LiveTVBottomSheetState* openChannel(int entries, qint64 archiveDays, bool fullSize = true)
    {
        seedHistory(entries);
        globals.channelHistory.back().channel.tvArchive = archiveDays > 0 ? 1 : 0;
        globals.channelHistory.back().channel.tvArchiveDuration = archiveDays;
        globals.currentProviderName = QStringLiteral("Local");
        globals.currentCategoryIndex = QStringLiteral("7");
        playLive();
        return qobject_cast<LiveTVBottomSheetState*>(open(fullSize));
    }

    [[nodiscard]] QStringList actionLabels(const LiveTVBottomSheetState& sheet) const
    {
        QStringList labels;
        for (const LiveActionCard& card : sheet.actionCards())
            labels << card.label;
        return labels;
    }

    // Focuses the action card with this label and presses Return on it.
    void pressAction(LiveTVBottomSheetState& sheet, const QString& label)
    {
        const int index = static_cast<int>(actionLabels(sheet).indexOf(label));
        ASSERT_GE(index, 0) << label.toStdString();
        sheet.actionRow()->card(index)->setFocus();
        settle();
        window.press(Qt::Key_Return);
        settle();
    }
};

}  // namespace korvid::overlays::test
