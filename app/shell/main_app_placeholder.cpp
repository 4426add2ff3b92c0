/*
 * Paints a solid panel with one centred title; the fill needs both the palette's Window colour and
 * auto-fill, since a plain child widget otherwise lets its parent show through.
 */
#include "app/shell/main_app_placeholder.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvid::shell {

MainAppPlaceholder::MainAppPlaceholder(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainAppPlaceholder"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor::fromRgba(kBackground));
    setPalette(colours);
    auto* column = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Korvid"), this);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: white; font-size: 32px; font-weight: bold;"));
    column->addWidget(title);
}

}  // namespace korvid::shell
