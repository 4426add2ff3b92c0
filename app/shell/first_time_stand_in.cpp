#include "app/shell/first_time_stand_in.h"

#include "glaze/ui/theme.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid::shell {

FirstTime::FirstTime(std::function<void()> addProvider, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FirstTime"));
    // It paints every pixel, so the window composes it as covering the video layer.
    setAttribute(Qt::WA_OpaquePaintEvent);
    const glaze::Theme& theme = glaze::Theme::of(this);
    auto* column = new QVBoxLayout(this);
    column->addStretch(1);
    auto* title = new QLabel(QStringLiteral("Welcome to Korvid"), this);
    theme.apply(title, glaze::ThemeElement::Title);
    column->addWidget(title, 0, Qt::AlignCenter);
    auto* hint = new QLabel(QStringLiteral("Add a source to start watching."), this);
    theme.apply(hint, glaze::ThemeElement::Caption);
    column->addWidget(hint, 0, Qt::AlignCenter);
    auto* add = new QPushButton(QStringLiteral("Add Provider"), this);
    add->setObjectName(QStringLiteral("FirstTimeAddProvider"));
    theme.apply(add, glaze::ThemeElement::Button);
    connect(add, &QPushButton::clicked, this, [addProvider = std::move(addProvider)] {
        if (addProvider)
            addProvider();
    });
    column->addWidget(add, 0, Qt::AlignCenter);
    column->addStretch(1);
}

void FirstTime::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const glaze::Theme& theme = glaze::Theme::of(this);
    // Opaque: nothing plays behind the first-run screen.
    painter.fillRect(rect(), theme.colours().surface);
}

}  // namespace korvid::shell
