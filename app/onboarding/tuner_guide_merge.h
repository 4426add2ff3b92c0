#pragma once

#include "app/onboarding/tuner_records.h"
#include "glaze/lifetime.h"

#include <QString>

#include <QCoroTask>

#include <memory>
#include <vector>

namespace glaze {
class Clock;
}

namespace korvid {
struct ProviderData;
}

namespace korvid::onboarding {

// How much of a cloud guide one turn of the event loop merges: programmes put in plus programmes they replace. A
// turn of this many stays far under one frame, so a guide of megabytes never stalls the screen.
inline constexpr qsizetype kTunerGuideProgrammesPerTurn = 2000;
// The pause between turns: long enough that input, painting and timers due meanwhile run first.
inline constexpr int kTunerGuidePauseMs = 1;

// Puts the guide into the catalogue for source's channels of category "0": each guide channel replaces its guide
// channel and its programmes, and the source's channel of that key takes its name and image. The channels' names
// change at once; the programmes go in channel by channel, and after each kTunerGuideProgrammesPerTurn of them the
// merge pauses kTunerGuidePauseMs on the window's clock. Stops when `lifetime` ends or the clock
// stops. Completes with the number of programmes put in. GUI thread only.
QCoro::Task<qsizetype> mergeTunerGuide(ProviderData& catalogue, QString source, std::vector<TunerGuideChannel> guide,
                                       const glaze::Clock& clock, glaze::Lifetime::Watch lifetime,
                                       qsizetype programmesPerTurn = kTunerGuideProgrammesPerTurn);

}  // namespace korvid::onboarding
