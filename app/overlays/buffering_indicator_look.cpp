/*
 * Turns a buffering model and the theme's colours into a plain IndicatorLook value, touching no
 * widget and storing nothing. It starts from the struct's defaults and each state overrides only
 * what differs, so a field that a case does not set keeps the header's value: seeking, for
 * example, has the 60 px ring with stroke 5.
 */
#include "app/overlays/buffering_indicator_look.h"

#include "app/playback/buffering_indicator_model.h"

#include <cmath>

namespace korvid::overlays {

namespace {

// Rounds to the nearest step: 0.6 gives 153, and 0.5 gives 127.5, which becomes 128.
int alphaOf(double share)
{
    return static_cast<int>(std::lround(share * 255));
}

QColor withAlpha(QColor colour, double share)
{
    colour.setAlpha(alphaOf(share));
    return colour;
}

}  // namespace

IndicatorLook indicatorLook(const playback::BufferingIndicatorModel& model, const glaze::Theme::Colours& colours)
{
    IndicatorLook look;
    look.ringColour = colours.onSurface;
    // Either sign of being hidden is enough, and visible then stays false.
    if (!model.isVisible() || model.currentState() == playback::IndicatorState::hidden)
        return look;
    look.visible = true;
    switch (model.currentState()) {
        case playback::IndicatorState::hidden:
            break;
        case playback::IndicatorState::loading:
            look.label = model.statusText().isEmpty() ? QStringLiteral("Loading...") : model.statusText();
            look.ringColour = colours.info;
            look.border = withAlpha(colours.info, 0.7);
            look.ringBox = 65;
            look.backdropAlpha = alphaOf(0.6);
            break;
        case playback::IndicatorState::buffering: {
            // The label's percentage and the ring's fill come from different model values, so one
            // can be present without the other. A percentage of 0 or above 100 falls back to the
            // text.
            const double percent = model.lastPercentage();
            // std::round takes halves away from zero: 42.5 reads 43%.
            look.label = percent > 0 && percent <= 100 ? QStringLiteral("%1%").arg(std::round(percent))
                                                       : QStringLiteral("Buffering...");
            look.backdropAlpha = alphaOf(0.5);
            // With no progress the fill stays unset, which means a spinning ring and not an empty
            // one.
            if (model.progress() > 0)
                look.fill = model.progress();
            // Forced visibility shows as a red-bordered, larger circle around the white ring.
            if (model.consecutiveTimeouts() >= 2 || model.forceVisible()) {
                // Runs after the normal buffering values and replaces the 0.5 backdrop set above.
                look.border = withAlpha(colours.alert, 0.7);
                look.backdropAlpha = alphaOf(0.7);
                look.ringBox = 70;
                look.stroke = 6;
            }
            break;
        }
        case playback::IndicatorState::seeking:
            look.label = QStringLiteral("Seeking");
            look.ringColour = colours.warning;
            look.border = withAlpha(colours.warning, 0.7);
            look.backdropAlpha = alphaOf(0.6);
            break;
        case playback::IndicatorState::retrying:
            look.label = model.statusText().isEmpty() ? QStringLiteral("Retrying...") : model.statusText();
            // The message may be absent, so it is tested before it is dereferenced; an empty one
            // adds no second line.
            if (model.retryMessage() && !model.retryMessage()->isEmpty())
                look.secondLine = *model.retryMessage();
            look.ringColour = colours.alert;
            look.border = withAlpha(colours.alert, 0.7);
            look.ringBox = 70;
            look.stroke = 6;
            look.backdropAlpha = alphaOf(0.7);
            break;
    }
    return look;
}

}  // namespace korvid::overlays
