#include "app/overlays/bottom_sheet/vod_bottom_sheet.h"

#include "glaze/ui/theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvid::overlays {

VODBottomSheetState::VODBottomSheetState(VODBottomSheet config, QWidget* parent)
    : QWidget(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("VodBottomSheet"));
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(_config.streamName, this);
    title->setObjectName(QStringLiteral("VodBottomSheetTitle"));
    glaze::Theme::of(this).apply(title, glaze::ThemeElement::Title);
    column->addWidget(title);
    if (QWidget* progress = _config.progressFocusNode) {
        progress->setParent(this);
        progress->setMinimumHeight(8);
        column->addWidget(progress);
        progress->show();
    }
}

void VODBottomSheetState::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_focusGiven || !_config.progressFocusNode)
        return;
    _focusGiven = true;
    _config.progressFocusNode->setFocus(Qt::OtherFocusReason);
}

}  // namespace korvid::overlays
