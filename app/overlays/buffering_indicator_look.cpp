#include "app/overlays/buffering_indicator_look.h"

#include "app/overlays/buffering_indicator_model.h"

#include <cmath>

namespace korvid::overlays {

namespace {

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

QColor indicatorBlue()
{
    return {33, 150, 243};
}

QColor indicatorOrange()
{
    return {255, 152, 0};
}

QColor indicatorRedAccent()
{
    return {255, 82, 82};
}

IndicatorLook indicatorLook(const BufferingIndicatorModel& model)
{
    IndicatorLook look;
    if (!model.isVisible() || model.currentState() == IndicatorState::hidden)
        return look;
    look.visible = true;
    switch (model.currentState()) {
        case IndicatorState::hidden:
            break;
        case IndicatorState::loading:
            look.label = model.statusText().isEmpty() ? QStringLiteral("Loading...") : model.statusText();
            look.ringColour = indicatorBlue();
            look.border = withAlpha(indicatorBlue(), 0.7);
            look.ringBox = 65;
            look.backdropAlpha = alphaOf(0.6);
            break;
        case IndicatorState::buffering: {
            const double percent = model.lastPercentage();
            // std::round takes halves away from zero: 42.5 reads 43%.
            look.label = percent > 0 && percent <= 100 ? QStringLiteral("%1%").arg(std::round(percent))
                                                       : QStringLiteral("Buffering...");
            look.backdropAlpha = alphaOf(0.5);
            if (model.progress() > 0)
                look.fill = model.progress();
            // Forced visibility shows as a red-bordered, larger circle around the white ring.
            if (model.consecutiveTimeouts() >= 2 || model.forceVisible()) {
                look.border = withAlpha(indicatorRedAccent(), 0.7);
                look.backdropAlpha = alphaOf(0.7);
                look.ringBox = 70;
                look.stroke = 6;
            }
            break;
        }
        case IndicatorState::seeking:
            look.label = QStringLiteral("Seeking");
            look.ringColour = indicatorOrange();
            look.border = withAlpha(indicatorOrange(), 0.7);
            look.backdropAlpha = alphaOf(0.6);
            break;
        case IndicatorState::retrying:
            look.label = model.statusText().isEmpty() ? QStringLiteral("Retrying...") : model.statusText();
            if (model.retryMessage() && !model.retryMessage()->isEmpty())
                look.secondLine = *model.retryMessage();
            look.ringColour = indicatorRedAccent();
            look.border = withAlpha(indicatorRedAccent(), 0.7);
            look.ringBox = 70;
            look.stroke = 6;
            look.backdropAlpha = alphaOf(0.7);
            break;
    }
    return look;
}

}  // namespace korvid::overlays
