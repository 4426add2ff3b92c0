#include "app/overlays/subtitle_display.h"

#include "app/overlays/subtitle_model.h"

namespace korvid::overlays {

SubtitleDisplay::SubtitleDisplay(SubtitleModel& model, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SubtitleDisplay"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The content does not depend on the model; a notification only repaints the (empty) layer.
    connect(&model, &SubtitleModel::changed, this, qOverload<>(&QWidget::update));
}

}  // namespace korvid::overlays
