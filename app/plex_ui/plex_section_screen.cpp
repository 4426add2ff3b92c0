/*
 * Lays out a full page with a header bar over a body widget and handles closing it. The back arrow
 * and the back key both end in close(), which removes the page's route from the navigator. The
 * body becomes the screen's child and so shares its lifetime.
 */
#include "app/plex_ui/plex_section_screen.h"

#include "app/plex_ui/plex_dialog.h"

#include "app/widgets/back_button.h"
#include "app/widgets/plain_label.h"
#include "glaze/ui/focus_scope.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace korvid::plex_ui {

PlexSectionScreen::PlexSectionScreen(const QString& title, const QString& caption, QWidget* body, QWidget* parent)
    : QWidget(parent), _title(title), _caption(caption), _body(body)
{
    setObjectName(QStringLiteral("PlexSectionScreen"));
    setFocusPolicy(Qt::StrongFocus);
    glaze::focus_scope::mark(this);
    glaze::Theme::of(this).apply(this, glaze::ThemeElement::Page);
    // A film started here plays under the screen until Back closes it: the screen hides it, as the poster grid of a
    // source does, instead of letting it show between the tiles.
    glaze::Theme::of(this).fillOpaque(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("PlexSectionBar"));
    bar->setAutoFillBackground(true);
    glaze::Theme::of(this).apply(bar, glaze::ThemeElement::PageHeader);
    auto* row = new QHBoxLayout(bar);
    // The lambda may capture this because the button sits in the bar, a child of the screen, and
    // cannot outlive it.
    auto* back = new widgets::BackButton([this] { close(); }, bar);
    back->setObjectName(QStringLiteral("PlexSectionBack"));
    row->addWidget(back);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(widgets::plainLabel(
        title, bar,
        {.element = glaze::ThemeElement::Title, .wrap = false, .objectName = QStringLiteral("PlexSectionTitle")}));
    // An empty caption adds no label, so the title has the bar's text column to itself.
    if (!caption.isEmpty())
        texts->addWidget(widgets::plainLabel(caption, bar,
                                             {.element = glaze::ThemeElement::Caption,
                                              .wrap = false,
                                              .objectName = QStringLiteral("PlexSectionCaption")}));
    row->addLayout(texts, 1);
    column->addWidget(bar);
    // body must not be null. From here on the screen owns it and destroys it with itself.
    body->setParent(this);
    column->addWidget(body, 1);
}

void PlexSectionScreen::close()
{
    // Without a navigator, or without a route for this screen, the call does nothing.
    if (glaze::Navigator* navigator = glaze::Navigator::of(this)) {
        if (glaze::Route* route = navigator->routeOf(this))
            navigator->removeRoute(route);
    }
}

void PlexSectionScreen::keyPressEvent(QKeyEvent* event)
{
    // Qt passes a key event up to the parent when the focused child ignores it, so the body has
    // the first chance to use a back key itself.
    if (glaze::isBackKey(*event, focusWidget())) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PlexSectionScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Focus is placed on the first show alone; a later show leaves it where it was.
    if (_shown)
        return;
    _shown = true;
    // Keys land here until the body's view takes them.
    if (!isAncestorOf(focusWidget()))
        setFocus(Qt::OtherFocusReason);
}

}  // namespace korvid::plex_ui
