/*
 * Builds two centred column views from plain labels: a failure view with a retry button, and an
 * icon over a line of text. Each puts equal stretch above and below its content, so the content
 * keeps to the vertical middle at whatever height the view gets. No state is kept between calls.
 */
#include "app/plex_ui/plex_screen_parts.h"

#include "app/widgets/plain_label.h"
#include "glaze/ui/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid::plex_ui {

namespace {

}  // namespace

ErrorView errorView(const QString& heading, QWidget* parent, std::function<void()> retry)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("PlexErrorView"));
    auto* column = new QVBoxLayout(view);
    column->addStretch(1);
    column->addWidget(widgets::plainLabel(QStringLiteral("⚠"), view,
                                          {.element = glaze::ThemeElement::Title, .alignment = Qt::AlignCenter}));
    column->addWidget(
        widgets::plainLabel(heading, view, {.element = glaze::ThemeElement::Title, .alignment = Qt::AlignCenter}));
    // Starts empty: the caller fills it through ErrorView::text, so a repeated failure can change
    // the text without a new view.
    QLabel* text =
        widgets::plainLabel(QString(), view, {.element = glaze::ThemeElement::Text, .alignment = Qt::AlignCenter});
    text->setObjectName(QStringLiteral("PlexErrorText"));
    column->addWidget(text);
    auto* button = new QPushButton(QStringLiteral("Retry"), view);
    button->setObjectName(QStringLiteral("PlexRetry"));
    button->setAutoDefault(false);
    // With the view as context object, the connection ends when the view is destroyed. retry must
    // hold a callable.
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
    // An empty icon falls back to the hourglass, so a waiting view needs no icon of its own.
    column->addWidget(widgets::plainLabel(icon.isEmpty() ? QStringLiteral("⏳") : icon, view,
                                          {.element = glaze::ThemeElement::Title, .alignment = Qt::AlignCenter}));
    column->addWidget(
        widgets::plainLabel(text, view, {.element = glaze::ThemeElement::Text, .alignment = Qt::AlignCenter}));
    column->addStretch(1);
    return view;
}

}  // namespace korvid::plex_ui
