#include "app/playback/video_retry.h"

#include "app/foundation/globals.h"
#include "app/foundation/util/toast.h"
#include "app/playback/buffering_indicator_model.h"
#include "app/playback/playback_services.h"
#include "app/playback/player_globals.h"
#include "app/playback/video_control.h"
#include "glaze/clock.h"
#include "glaze/scope.h"

#include <algorithm>
#include <vector>

namespace korvid::playback {

namespace {

int backOffMs(int tryNumber)
{
    // 250, 500, 1000, then the cap: the shift stops growing long before it could overflow.
    const int doublings = std::min(tryNumber - 1, 4);
    return std::min(kRetryFirstDelayMs << doublings, kRetryMaxDelayMs);
}

// The failures of the last 45 s, this one included; older ones are dropped. A stream that fails now and then
// after long stretches of play is never given up, one that keeps failing is given up within the window.
int recentFailures(std::vector<qint64>& history, qint64 nowMs)
{
    std::erase_if(history, [nowMs](qint64 at) { return nowMs - at > kRetryGiveUpWindowMs; });
    return static_cast<int>(history.size());
}

QCoro::Task<> relaunchAfter(PlaybackServices& window, int delayMs, int tryNumber)
{
    co_await window.clock.sleep(delayMs);
    co_await relaunchLastVideoURL(window, tryNumber);
}

}  // namespace

void resetBufferingIndicator(PlaybackServices& window)
{
    window.bufferingIndicator.forceReset();
}

void videoRetryIfAppropriate(PlaybackServices& window)
{
    PlayerGlobals& player = window.player;
    const Logger& log = window.logger;
    if (player.appLifecycleState == u"stop") {
        log.logI(QStringLiteral("videoRetryIfAppropriate: Not restarting, app is in stop state"));
        return;
    }
    const qint64 now = window.clock.nowMs();
    player.videoRetryHistory.push_back(now);
    const int tryNumber = recentFailures(player.videoRetryHistory, now);
    if (tryNumber >= kRetryGiveUpTries) {
        util::showToastShort(log, QStringLiteral("Failed after %1 tries - giving up!").arg(tryNumber));
        resetBufferingIndicator(window);
        if (const std::optional<MainScreenCalls> screen = window.mainScreen())
            screen->focus();
        return;
    }
    const int delayMs = backOffMs(tryNumber);
    std::optional<QString> httpCode;
    QString message = QStringLiteral("Connection failed, retrying...");
    if (const auto& error = player.lastPlaybackError) {
        if (const glaze::Value* code = error->find(QStringLiteral("httpCode")); code && !code->isNull())
            httpCode = code->isString() ? code->string() : QString::number(code->toInt());
        if (const glaze::Value* text = error->find(QStringLiteral("message")); text && !text->isNull())
            message = text->toString();
    }
    log.logI(QStringLiteral("videoRetryIfAppropriate: try %1 in %2 ms").arg(tryNumber).arg(delayMs));
    window.bufferingIndicator.showRetry(tryNumber, httpCode, message);
    window.start(relaunchAfter(window, delayMs, tryNumber));
}

}  // namespace korvid::playback
