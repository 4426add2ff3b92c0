/*
 * Shows a fixed notice under a page header and closes on a back key. The constructor builds
 * everything, and the key handler is the only behaviour added here.
 */
#include "app/settings/ota_update_dialog.h"

#include "app/settings/page_frame.h"
#include "app/widgets/page_symbols.h"
#include "app/widgets/plain_label.h"
#include "glaze/ui/keys.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace korvid::settings {

OtaUpdateDialog::OtaUpdateDialog(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OtaUpdateDialog"));
    setFocusPolicy(Qt::StrongFocus);
    QVBoxLayout* column =
        setUpPage(this, widgets::pageSymbolIcon(widgets::PageSymbol::Update), QStringLiteral("Update Check"));
    QLabel* text = widgets::plainLabel(QStringLiteral("In-app updates are not supported on this platform."), this);
    text->setObjectName(QStringLiteral("OtaUpdateText"));
    text->setAlignment(Qt::AlignCenter);
    text->setContentsMargins(16, 16, 16, 16);
    column->addWidget(text, 1);
}

void OtaUpdateDialog::keyPressEvent(QKeyEvent* event)
{
    // Repeats are left out so that a back key still held from closing another page does not close
    // this one too; they are passed on like other keys.
    if (glaze::isBackKey(*event, this) && !event->isAutoRepeat()) {
        closePage(this);
        return;
    }
    event->ignore();
}

}  // namespace korvid::settings
