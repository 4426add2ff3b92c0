/*
 * Builds a column of flat buttons, one per entry of the provider map, and limits how often the
 * column is rebuilt. The constructor and refreshDrawer (also called on show) end in rebuild, which
 * starts the single-shot timer. While that timer runs, refreshDrawer only sets a pending flag,
 * which the timeout turns into one more rebuild. Rows are found again by object name, so rebuild
 * and rowTexts must use the same string.
 */
#include "app/shell/list_levels_stand_in.h"

#include "app/foundation/globals.h"
#include "glaze/clock.h"
#include "glaze/ui/focus_scope.h"
#include "glaze/ui/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid::shell {

namespace {

template <typename Map>
qsizetype itemCount(const Map* byCategory)
{
    // A null map counts as 0; a map with 3 items under one key and 2 under another gives 5.
    qsizetype n = 0;
    if (byCategory) {
        for (const auto& [category, items] : *byCategory)
            n += static_cast<qsizetype>(items.size());
    }
    return n;
}

template <typename Map>
qsizetype entryCount(const Map* map)
{
    return map ? static_cast<qsizetype>(map->size()) : 0;
}

}  // namespace

ListLevels::ListLevels(Globals& globals, QWidget* parent)
    : QWidget(parent), _globals(globals), _throttle(globals.clock().createTimer(this))
{
    setObjectName(QStringLiteral("ListLevels"));
    glaze::focus_scope::mark(this);
    _throttle->setSingleShot(true);
    connect(_throttle.get(), &glaze::Timer::timeout, this, [this] {
        // The flag is cleared before the rebuild, so ten refreshes during one interval cost one
        // rebuild, and none costs nothing.
        if (std::exchange(_pending, false))
            rebuild();
    });
    // Installed before the first rebuild, which takes its items from layout().
    new QVBoxLayout(this);
    rebuild();
}

ListLevels::~ListLevels() = default;

QString ListLevels::sourceSummary(Globals& globals, const QString& source)
{
    const ProviderData& p = globals.p;
    return QStringLiteral("%1: %2 categories, %3 channels, %4 movies, %5 series")
        .arg(source)
        .arg(entryCount(p.cats.find(source)))
        .arg(itemCount(p.chans.find(source)))
        .arg(itemCount(p.vodStreams.find(source)))
        .arg(itemCount(p.seriesStreams.find(source)));
}

void ListLevels::refreshDrawer()
{
    if (_throttle->isActive()) {
        _pending = true;
        return;
    }
    rebuild();
}

void ListLevels::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshDrawer();
}

void ListLevels::rebuild()
{
    ++_rebuilds;
    _throttle->start(kRefreshIntervalMs);
    QLayout* column = layout();
    // takeAt only unlinks an item, so widget and item are deleted here. The stretch at the end has
    // no widget, and deleting null does nothing.
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const glaze::Theme& theme = glaze::Theme::of(this);
    auto* title = new QLabel(QStringLiteral("Sources"), this);
    theme.apply(title, glaze::ThemeElement::Title);
    column->addWidget(title);
    for (const auto& [name, provider] : _globals.pds) {
        auto* row = new QPushButton(sourceSummary(_globals, name), this);
        row->setObjectName(QStringLiteral("ListLevelsRow"));
        row->setFlat(true);
        theme.apply(row, glaze::ThemeElement::ListRow);
        column->addWidget(row);
    }
    if (_globals.pds.empty()) {
        auto* none = new QLabel(QStringLiteral("No sources"), this);
        theme.apply(none, glaze::ThemeElement::Caption);
        column->addWidget(none);
    }
    static_cast<QVBoxLayout*>(column)->addStretch(1);
    // A rebuild deletes the row that had focus, so the first row takes it; a hidden list leaves
    // the focus elsewhere.
    if (isVisible()) {
        if (auto* first = findChild<QPushButton*>(QStringLiteral("ListLevelsRow")))
            first->setFocus();
    }
}

QStringList ListLevels::rowTexts() const
{
    QStringList texts;
    for (const QPushButton* row : findChildren<QPushButton*>(QStringLiteral("ListLevelsRow")))
        texts << row->text();
    return texts;
}

}  // namespace korvid::shell
