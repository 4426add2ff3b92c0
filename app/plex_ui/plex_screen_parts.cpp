#include "app/plex_ui/plex_screen_parts.h"

#include "glaze/ui/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid::plex_ui {

namespace {

QLabel* centredText(const QString& text, QWidget* parent, glaze::ThemeElement element)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    glaze::Theme::of(parent).apply(label, element);
    return label;
}

}  // namespace

ErrorView errorView(const QString& heading, QWidget* parent, std::function<void()> retry)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("PlexErrorView"));
    auto* column = new QVBoxLayout(view);
    column->addStretch(1);
    column->addWidget(centredText(QStringLiteral("⚠"), view, glaze::ThemeElement::Title));
    column->addWidget(centredText(heading, view, glaze::ThemeElement::Title));
    QLabel* text = centredText(QString(), view, glaze::ThemeElement::Text);
    text->setObjectName(QStringLiteral("PlexErrorText"));
    column->addWidget(text);
    auto* button = new QPushButton(QStringLiteral("Retry"), view);
    button->setObjectName(QStringLiteral("PlexRetry"));
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, view, std::move(retry));
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return {view, text};
}

QWidget* messageView(const QString& icon, const QString& text, QWidget* parent)
{
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->addStretch(1);
    column->addWidget(centredText(icon.isEmpty() ? QStringLiteral("⏳") : icon, view, glaze::ThemeElement::Title));
    column->addWidget(centredText(text, view, glaze::ThemeElement::Text));
    column->addStretch(1);
    return view;
}

}  // namespace korvid::plex_ui
