/*
 * Shows a fixed error message, a column of three centred labels over a filled background, with no
 * input of its own.
 */
#include "app/shell/error_view.h"

#include "app/widgets/plain_label.h"
#include "glaze/ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvid::shell {

namespace {

}  // namespace

ErrorView::ErrorView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ErrorView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    // This stretch and the equal one at the end share the spare height, which keeps the labels in
    // the vertical middle.
    column->addStretch(1);
    // The label colours are read from the theme once, at construction, while paintEvent looks the
    // background up at each paint.
    const glaze::Theme::Colours& colours = glaze::Theme::of(this).colours();
    column->addWidget(
        widgets::plainLabel(QStringLiteral("⚠"), this,
                            {.wrap = false, .alignment = Qt::AlignCenter, .pixelSize = 48, .colour = colours.error}));
    column->addWidget(widgets::plainLabel(
        QStringLiteral("An error occurred"), this,
        {.wrap = false, .alignment = Qt::AlignCenter, .pixelSize = 18, .bold = true, .colour = colours.onSurface}));
    column->addSpacing(8);
    column->addWidget(widgets::plainLabel(
        QStringLiteral("Please restart the app"), this,
        {.wrap = false, .alignment = Qt::AlignCenter, .pixelSize = 14, .colour = colours.secondaryText}));
    column->addStretch(1);
}

void ErrorView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), glaze::Theme::of(this).colours().background);
}

}  // namespace korvid::shell
