#include "app/playback/video_retry.h"

#include "app/foundation/globals.h"
#include "app/foundation/util/toast.h"
#include "app/overlays/buffering_indicator_model.h"
#include "app/playback/playback_services.h"
#include "app/playback/player_globals.h"
#include "app/playback/video_control.h"
#include "glaze/clock.h"

#include <algorithm>

namespace korvid::playback {

namespace {

int backOffMs(int tryNumber)
{
    // 250, 500, 1000, then the cap: the shift stops growing long before it could overflow.
    const int doublings = std::min(tryNumber - 1, 4);
    return std::min(kRetryFirstDelayMs << doublings, kRetryMaxDelayMs);
}

// A stream that failed seven times within 45 s of its first try is given up; once that first try is older, every
// later failure of the same address is tried again.
bool retryAllowed(const std::vector<qint64>& history, qint64 nowMs)
{
    const std::size_t tries = history.size();
    if (tries < static_cast<std::size_t>(kRetryGiveUpTries))
        return true;
    return std::any_of(history.begin(), history.begin() + kRetryGiveUpTries,
                       [nowMs](qint64 at) { return nowMs - at > kRetryGiveUpWindowMs; });
}

QCoro::Task<> relaunchAfter(PlaybackServices& window, int delayMs, int tryNumber)
{
    std::weak_ptr<void> alive = window.alive;
    co_await window.clock.sleep(delayMs);
    if (!alive.expired())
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
    const int tryNumber = static_cast<int>(player.videoRetryHistory.size());
    if (!retryAllowed(player.videoRetryHistory, now)) {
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
