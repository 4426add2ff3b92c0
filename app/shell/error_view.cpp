#include "app/shell/error_view.h"

#include "glaze/ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace korvid::shell {

namespace {

QLabel* label(const QString& text, const QColor& colour, int pixelSize, bool bold, QWidget* parent)
{
    auto* line = new QLabel(text, parent);
    line->setAlignment(Qt::AlignCenter);
    QFont font = line->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    line->setFont(font);
    QPalette colours = line->palette();
    colours.setColor(QPalette::WindowText, colour);
    line->setPalette(colours);
    return line;
}

}  // namespace

ErrorView::ErrorView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ErrorView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->addStretch(1);
    const glaze::Theme::Colours& colours = glaze::Theme::of(this).colours();
    column->addWidget(label(QStringLiteral("⚠"), colours.error, 48, false, this));
    column->addWidget(label(QStringLiteral("An error occurred"), colours.onSurface, 18, true, this));
    column->addSpacing(8);
    column->addWidget(label(QStringLiteral("Please restart the app"), colours.secondaryText, 14, false, this));
    column->addStretch(1);
}

void ErrorView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), glaze::Theme::of(this).colours().background);
}

}  // namespace korvid::shell
