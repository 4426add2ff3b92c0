#include "app/settings/ota_update_dialog.h"

#include "app/widgets/small_app_bar_header.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvid::settings {

OtaUpdateDialog::OtaUpdateDialog(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OtaUpdateDialog"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    const glaze::Theme& theme = glaze::Theme::of(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.colours().background);
    palette.setColor(QPalette::WindowText, theme.colours().onSurface);
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* header = new widgets::SmallAppBarHeader(
        QIcon::fromTheme(QStringLiteral("system-software-update")), [this] { close(); }, QStringLiteral("Update Check"),
        {}, this);
    column->addWidget(header);
    auto* text = new QLabel(QStringLiteral("In-app updates are not supported on this platform."), this);
    text->setObjectName(QStringLiteral("OtaUpdateText"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setContentsMargins(16, 16, 16, 16);
    column->addWidget(text, 1);
}

void OtaUpdateDialog::close()
{
    if (glaze::Navigator* navigator = glaze::Navigator::of(this))
        navigator->removeRoute(navigator->routeOf(this));
}

void OtaUpdateDialog::keyPressEvent(QKeyEvent* event)
{
    if (glaze::isBackKey(*event, this) && !event->isAutoRepeat()) {
        close();
        return;
    }
    event->ignore();
}

}  // namespace korvid::settings
