/*
 * Builds the one line of text that tells how many channels are listed. The constructor sets the
 * look, connects to the focus model and calls refresh() once, so the label has its text from the
 * start. Later rebuilds come from the model's signal or from a direct call to refresh().
 */
#include "app/guide/category_hint.h"

#include "app/foundation/globals.h"
#include "app/guide/guide_services.h"
#include "app/guide/list_focus_model.h"
#include "glaze/preferences.h"

namespace korvid::guide {

CategoryHint::CategoryHint(GuideServices& services, ListFocusModel& focus, QWidget* parent)
    : QLabel(parent), _services(services)
{
    setObjectName(QStringLiteral("CategoryHint"));
    // Rich text for the bold count only: every part of it is made here, none comes from outside.
    setTextFormat(Qt::RichText);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(0, 5, 0, 5);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    QFont small = font();
    small.setPointSize(12);
    setFont(small);
    connect(&focus, &ListFocusModel::changed, this, [this, &focus] {
        // The signal also reports plain focus moves, which do not alter the counts, so those are
        // skipped.
        if (focus.reloadList())
            refresh();
    });
    refresh();
}

void CategoryHint::refresh()
{
    const bool favoritesOnly = _services.globals.prefs().getBool(QStringLiteral("show_favorites_only"));
    // 12 favourites among 340 channels give "12 of 340". A count callback that is not set counts
    // as 0.
    const QString counted = favoritesOnly ? QStringLiteral("%1 of %2")
                                                .arg(_services.favoriteCount ? _services.favoriteCount() : 0)
                                                .arg(_services.channelCount ? _services.channelCount() : 0)
                                          : QStringLiteral("ALL");
    setText(QStringLiteral("Showing <b>%1</b> channels. Hit the Favorites button on the left to change which "
                           "channels are displayed.")
                .arg(counted));
}

}  // namespace korvid::guide
