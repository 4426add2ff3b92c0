#pragma once

#include "app/foundation/provider_details.h"
#include "app/foundation/records/x_channel.h"
#include "glaze/clock.h"

#include <QString>

#include <memory>
#include <optional>

namespace korvid::playback {

// One window's timeshift and catch-up values: live (timeshiftModeActive false) or playing a channel's archive.
// Times are Unix milliseconds. GUI thread only; the timers fire on it.
struct TimeshiftState {
    bool timeshiftModeActive = false;
    // The exact time last sought to, or last used by the address refresh; the overlay's scrubber reads it.
    std::optional<qint64> timeshiftPosition;
    // How far behind live the picture should stay; the address refresh keeps it.
    qint64 timeshiftOffsetSeconds = 0;
    // The channel's live address when timeshift began: leaving plays it and the resume record keeps it, so a
    // restart never plays an old archive point as live.
    QString liveUrl;

    std::unique_ptr<glaze::Timer> timeshiftUrlUpdateTimer;
    std::optional<XChannel> timeshiftChannel;
    std::optional<ProviderDetails> timeshiftProvider;

    std::unique_ptr<glaze::Timer> pendingTimeshiftSeekTimer;
    bool hasPendingTimeshiftSeek = false;
    std::optional<qint64> pendingTimeshiftExactTime;
    std::optional<qint64> pendingTimeshiftServerTime;
    std::optional<XChannel> pendingTimeshiftChannel;
    std::optional<ProviderDetails> pendingTimeshiftProvider;
    bool timeshiftSeekInProgress = false;
};

}  // namespace korvid::playback
