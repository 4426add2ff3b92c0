/*
 * Shows movies or series as scrolling poster tiles under a bar with a back button and two sort
 * buttons. The constructor takes over the config's lists, works out which item to restore and
 * sorts; the first show, when the size is known, scrolls there. The tile area reads count, names,
 * posters, selection and bar focus from the grid at each paint. Keys arrive at the grid, which
 * moves either the selected tile or the bar's light, and activating a tile records it in the
 * globals before its page opens.
 */
#include "app/browse/grid_streams.h"

#include "app/browse/bar_button.h"
#include "app/widgets/image_requests.h"
#include "app/foundation/globals.h"
#include "glaze/clock.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <utility>

namespace korvid::browse {

namespace {

constexpr int kSpacing = 16;
constexpr int kPadLeft = 24;
constexpr int kPadTop = 12;
constexpr int kPadRight = 24;
constexpr int kPadBottom = 24;
constexpr int kTitleHeight = 28;
// Scroll distance kept above a restored row, so that the end of the row before it stays in view.
constexpr int kScrollMargin = 56;

// A grey film frame with a play mark: the stand-in for a poster that is loading or failed.
void paintMovieIcon(QPainter& painter, QPoint centre, const QColor& colour)
{
    painter.save();
    painter.setPen(QPen(colour, 2));
    painter.drawRoundedRect(QRect(centre.x() - 24, centre.y() - 18, 48, 36), 4, 4);
    painter.setBrush(colour);
    const QPoint play[3] = {centre + QPoint(-7, -9), centre + QPoint(-7, 9), centre + QPoint(9, 0)};
    painter.drawPolygon(play, 3);
    painter.restore();
}

// Puts items[order[i]] at position i by moves along the permutation's cycles. A second list as large as the
// category, or the buffer of a stable sort of the items themselves, is fresh memory, whose first touch on a category
// of many thousand titles held the GUI thread longer than the sort.
template <typename Item>
void reorder(std::vector<Item>& items, std::vector<size_t> order)
{
    // The order must be a permutation of the item positions. With items C, A, B and order 1, 2, 0,
    // C is held, A moves to 0, B to 1, and C goes into the hole left at 2.
    for (size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start)
            continue;
        Item held = std::move(items[start]);
        size_t at = start;
        while (order[at] != start) {
            const size_t from = order[at];
            items[at] = std::move(items[from]);
            // Marks the position as done, so the outer loop passes over the rest of a cycle it has
            // already walked. This uses up the order, which is why it is taken by value.
            order[at] = at;
            at = from;
        }
        items[at] = std::move(held);
        order[at] = at;
    }
}

// Sorts keeping the order of equal items, through their positions (see reorder).
template <typename Item, typename Before>
void sortStably(std::vector<Item>& items, Before before)
{
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // The comparison reads the items through their old positions, so none of them may move until
    // the whole order is known.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return before(items[a], items[b]); });
    reorder(items, std::move(order));
}

// Sorts by lower-cased name, keeping the order of equal names; each name is lowered once, not at every comparison,
// which on a category of many thousand titles held the GUI thread for a visible moment.
template <typename Item>
void sortByLowerName(std::vector<Item>& items)
{
    // Pairs each lowered name with the item's present position; after the sort the positions alone
    // form the order.
    std::vector<std::pair<QString, size_t>> keys;
    keys.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        keys.emplace_back(items[i].name.toLower(), i);
    // Compares the names only. The sort is stable, so equal names stay in the order of their
    // positions.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<size_t> order;
    order.reserve(keys.size());
    for (const auto& key : keys)
        order.push_back(key.second);
    reorder(items, std::move(order));
}

}  // namespace

// The tiles: a scroll area painting only the rows in view, by arithmetic on the fixed tile size.
class PosterArea : public QAbstractScrollArea {
public:
    explicit PosterArea(GridStreams& grid) : QAbstractScrollArea(&grid), _grid(grid)
    {
        // Keys must reach the grid, which handles both the tiles and the bar.
        setFocusPolicy(Qt::NoFocus);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::transparent);
        colours.setColor(QPalette::Base, Qt::transparent);
        setPalette(colours);
        // Posters are asked for once the grid has rested for a moment: a fast scroll asks for nothing on the way.
        _settle = grid._clock.createTimer(this);
        _settle->setSingleShot(true);
        connect(_settle.get(), &glaze::Timer::timeout, this, [this] {
            _settled = true;
            viewport()->update();
        });
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            _settled = false;
            _settle->start(kSettleMs);
        });
    }

    static constexpr int kSettleMs = 100;

    // Shares out what the side paddings and gaps leave. A grid 1280 wide with 6 columns gives
    // (1280 - 48 - 80) / 6 = 192; the lower bound of 1 keeps a very narrow grid from producing
    // zero or negative widths.
    int tileWidth() const
    {
        const int c = _grid.columns();
        return std::max(1, (_grid.width() - kPadLeft - kPadRight - (c - 1) * kSpacing) / c);
    }
    // The ratio is width over height, so a tile 192 wide at 0.6 is 320 high and its row, with the
    // gap, takes 336.
    int tileHeight() const { return static_cast<int>(tileWidth() / _grid.aspectRatio()); }
    int rowHeight() const { return tileHeight() + kSpacing; }
    // Rounds up so that a partly filled last row counts: 13 items in 6 columns make 3 rows.
    qint64 rows() const { return (_grid.itemCount() + _grid.columns() - 1) / _grid.columns(); }

    // Has to run after a change of size or item count and before a scroll, because the scroll bar
    // clamps values to this range. Content that fits the viewport gives the range 0 to 0.
    void updateRange()
    {
        const qint64 content = kPadTop + rows() * rowHeight() + kPadBottom;
        verticalScrollBar()->setRange(0, static_cast<int>(std::max<qint64>(0, content - viewport()->height())));
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(50);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        updateRange();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        const glaze::Theme::Colours& colours = glaze::Theme::of(this).colours();
        // An empty grid paints its message and stops before the tile arithmetic.
        if (_grid.itemCount() == 0) {
            paintMovieIcon(painter, viewport()->rect().center() - QPoint(0, 60), colours.rule);
            painter.setPen(colours.onSurface);
            painter.drawText(viewport()->rect(), Qt::AlignCenter,
                             QStringLiteral("No Movies Found\nTry selecting a different category or sort order"));
            return;
        }
        const int c = _grid.columns();
        const int tw = tileWidth();
        const int th = tileHeight();
        const int rh = rowHeight();
        const int offset = verticalScrollBar()->value();
        // Rows are found by division instead of a search. At offset 700 with rows of 336, (700 -
        // 12) / 336 gives row 2, which starts 16 px above the viewport's top and so is partly in
        // view.
        const qint64 firstRow = std::max(0, (offset - kPadTop) / rh);
        // The extra row covers one cut off by the bottom edge. It may lie wholly below the
        // viewport, where painting is clipped, and the bound keeps it within the rows there are.
        const qint64 lastRow = std::min<qint64>(rows() - 1, (offset + viewport()->height()) / rh + 1);
        for (qint64 r = firstRow; r <= lastRow; ++r) {
            for (int col = 0; col < c; ++col) {
                const qint64 i = r * c + col;
                // The last row may have fewer tiles than columns.
                if (i >= _grid.itemCount())
                    break;
                const QRect tile(kPadLeft + col * (tw + kSpacing), static_cast<int>(kPadTop + r * rh - offset), tw, th);
                paintTile(painter, tile, i);
            }
        }
    }

private:
    void paintTile(QPainter& painter, const QRect& tile, qint64 index)
    {
        // While the bar has the light no tile is shown focused, though the selected index is kept
        // for the return to the tiles.
        const bool focused = index == _grid._selectedIndex && _grid._barFocus < 0;
        const glaze::Theme& theme = glaze::Theme::of(this);
        const glaze::ElementLook& look = theme.look(glaze::ThemeElement::PosterCard,
                                                    focused ? glaze::ThemeState::Focused : glaze::ThemeState::Normal);
        QPainterPath card;
        card.addRoundedRect(tile, look.radius, look.radius);
        painter.fillPath(card, look.background);
        // Leaves 3 px of card around the picture and a strip at the bottom for the title.
        const QRect poster = tile.adjusted(3, 3, -3, -3 - kTitleHeight);
        const QString url = _grid.posterUrl(index);
        // During a scroll only cached posters are used; once settled, image() may also request the
        // missing ones.
        const QImage image = _settled ? _grid._posters->image(url) : _grid._posters->cached(url);
        if (!image.isNull()) {
            // Scales the poster until it covers the space, then cuts the surplus evenly from both
            // sides. For a space of 186 by 286, a poster of 200 by 300 becomes 190 by 286 and
            // loses 2 px left and right.
            const QImage cropped =
                image.scaled(poster.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            const QRect source((cropped.width() - poster.width()) / 2, (cropped.height() - poster.height()) / 2,
                               poster.width(), poster.height());
            painter.drawImage(poster, cropped, source);
        } else {
            paintMovieIcon(painter, poster.center(), theme.colours().rule);
        }
        QFont font = painter.font();
        font.setPointSize(14);
        font.setBold(look.font.bold());
        painter.setFont(font);
        painter.setPen(look.foreground);
        const QRect text(tile.left() + 4, tile.bottom() - kTitleHeight, tile.width() - 8, kTitleHeight);
        painter.drawText(text, Qt::AlignCenter,
                         painter.fontMetrics().elidedText(_grid.itemName(index), Qt::ElideRight, text.width()));
        // Drawn last so that the border lies over the card and the picture.
        if (look.borderWidth > 0) {
            painter.setPen(QPen(look.border, look.borderWidth));
            painter.drawRoundedRect(tile.adjusted(1, 1, -2, -2), look.radius, look.radius);
        }
    }

    GridStreams& _grid;
    std::unique_ptr<glaze::Timer> _settle;
    // True at the start, so a grid that opens without scrolling asks for its posters at the first
    // paint.
    bool _settled = true;
};

// Rebuilds the config for the category last opened, from the source, category and item ids kept in
// the globals. The items are copied into the config, so the result does not depend on the
// catalogue afterwards.
std::optional<GridStreams::Config> GridStreams::lastBrowsed(const Globals& globals)
{
    const QString& source = globals.currentProviderName;
    const QString& category = globals.currentCategoryIndex;
    // The items of the source's category, or null.
    const auto itemsOf = [&](const auto& bySource) {
        const auto* byCategory = bySource.find(source);
        // Either level may be absent: no entry for the source, or none for the category in it.
        // Both give null and leave the config's list empty.
        return byCategory ? byCategory->find(category) : nullptr;
    };
    Config config;
    config.providerName = source;
    config.openedViaShortcut = true;
    if (globals.lastListType == ListType::Movies) {
        if (const auto* items = itemsOf(globals.p.vodStreams))
            config.xStreams = *items;
        config.vodIdToFocus = globals.lastVodStreamId;
    } else if (globals.lastListType == ListType::Series) {
        if (const auto* items = itemsOf(globals.p.seriesStreams))
            config.xSeries = *items;
        // An empty id means nothing to restore, so the optional stays unset instead of searching
        // for an empty id.
        if (!globals.lastSeriesId.isEmpty())
            config.seriesIdToFocus = globals.lastSeriesId;
    }
    // Also the result for a list type other than movies or series, since neither branch above then
    // fills a list.
    if (config.xStreams.empty() && config.xSeries.empty())
        return std::nullopt;
    return config;
}

GridStreams::GridStreams(Globals& globals, const glaze::Clock& clock, const BrowseServices& services, Config config,
                         QWidget* parent)
    : QWidget(parent), _globals(globals), _clock(clock), _services(services), _config(std::move(config))
{
    setObjectName(QStringLiteral("GridStreams"));
    setAccessibleName(QStringLiteral("GridFocus"));
    // The grid itself takes the keyboard focus; the buttons and the tile area refuse it, so
    // keyPressEvent() sees the keys for all of them.
    setFocusPolicy(Qt::StrongFocus);
    glaze::Theme::of(parent).fillOpaque(this);
    _posters = new ImageRequests(this, kPosterWidth, 0);
    // The lists are the grid's own (the catalogue may change while it is open) and sorted where they are.
    _sortedXStreams = std::move(_config.xStreams);
    // From here on the lists in _config are moved from; read the sorted members instead.
    _sortedXSeries = std::move(_config.xSeries);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    _back = new BarButton(QStringLiteral("\u2190"), this);
    _back->setToolTip(QStringLiteral("Back"));
    _title = new QLabel(title(), this);
    _title->setTextFormat(Qt::PlainText);  // the category's name comes from the source
    QPalette titleColours = _title->palette();
    titleColours.setColor(QPalette::WindowText, glaze::Theme::of(parent).colours().onSurface);
    _title->setPalette(titleColours);
    QFont titleFont = _title->font();
    titleFont.setPointSize(18);
    _title->setFont(titleFont);
    _byName = new BarButton(QStringLiteral("Sort by Name"), this);
    _byName->setToolTip(QStringLiteral("Sort by Name"));
    _byTime = new BarButton(QStringLiteral("Sort by Time (Latest)"), this);
    _byTime->setToolTip(QStringLiteral("Sort by Time (Latest)"));
    // Clicks run the same methods as the keys, so both ways of input behave alike.
    connect(_back, &QPushButton::clicked, this, [this] { handleBackNavigation(); });
    connect(_byName, &QPushButton::clicked, this, [this] { chooseSort(SortType::byName); });
    connect(_byTime, &QPushButton::clicked, this, [this] { chooseSort(SortType::byTime); });
    bar->addWidget(_back);
    bar->addWidget(_title, 1);
    bar->addWidget(_byName);
    bar->addWidget(_byTime);
    column->addLayout(bar);
    // The area and the bar's buttons must exist before the sort at the end of the constructor,
    // which updates the scroll range and the bar.
    _area = new PosterArea(*this);
    column->addWidget(_area, 1);
    // A poster that arrives repaints the viewport, and the tiles in view then pick it up.
    connect(_posters, &ImageRequests::ready, _area->viewport(), qOverload<>(&QWidget::update));

    // The restore target: the last watched name first (it may come from another category), then the id given.
    const std::optional<QString> lastName = isSeries() ? _globals.lastWatchedSeriesName : _globals.lastWatchedVodName;
    const std::optional<QString> idToFocus = isSeries() ? _config.seriesIdToFocus : _config.vodIdToFocus;
    // Tries a full match of the name first, ignoring case, and only then a partial one, so "alien"
    // finds "Alien" even when "Aliens" stands earlier in the list. The id is tried last. It
    // returns an id, not a position, because the sort that follows moves the items.
    auto findTarget = [&](const auto& items, auto idOf) -> std::optional<QString> {
        if (lastName && !lastName->isEmpty()) {
            const QString wanted = lastName->toLower();
            for (const auto& item : items) {
                if (item.name.toLower() == wanted)
                    return idOf(item);
            }
            for (const auto& item : items) {
                if (item.name.toLower().contains(wanted))
                    return idOf(item);
            }
        }
        if (idToFocus) {
            for (const auto& item : items) {
                if (idOf(item) == *idToFocus)
                    return idOf(item);
            }
        }
        return std::nullopt;
    };
    _restoreId = isSeries() ? findTarget(_sortedXSeries, [](const XSeriesInfo& s) { return s.seriesId; })
                            : findTarget(_sortedXStreams, [](const XStream& s) { return s.streamId; });
    // The initial sort looks up the restore id found above, so it has to come after the search.
    sortItems(true);
    updateBar();
}

GridStreams::~GridStreams() = default;

qint64 GridStreams::itemCount() const
{
    return isSeries() ? static_cast<qint64>(_sortedXSeries.size()) : static_cast<qint64>(_sortedXStreams.size());
}

int GridStreams::columns() const
{
    // A square grid counts as upright and gets 3 columns. The result is never 0, so the tile and
    // selection arithmetic may divide by it.
    return width() > height() ? 6 : 3;
}

double GridStreams::aspectRatio() const
{
    return width() > height() ? 0.6 : 0.65;
}

QString GridStreams::itemName(qint64 index) const
{
    // A bad index shows up as visible text in the tile instead of reading past the list.
    if (index < 0 || index >= itemCount())
        return isSeries() ? QStringLiteral("Error: Invalid Series Index")
                          : QStringLiteral("Error: Invalid Stream Index");
    return isSeries() ? _sortedXSeries[static_cast<size_t>(index)].name
                      : _sortedXStreams[static_cast<size_t>(index)].name;
}

QString GridStreams::posterUrl(qint64 index) const
{
    if (index < 0 || index >= itemCount())
        return {};
    return isSeries() ? _sortedXSeries[static_cast<size_t>(index)].cover
                      : _sortedXStreams[static_cast<size_t>(index)].streamIcon;
}

QString GridStreams::title() const
{
    QString text = isSeries() ? QStringLiteral("TV Series") : QStringLiteral("Movies");
    if (_globals.currentCategoryName)
        text += QStringLiteral(" \u2192 ") + *_globals.currentCategoryName;
    return text;
}

int GridStreams::scrollOffset() const
{
    return _area->verticalScrollBar()->value();
}

// Sorts, then places the selection: the initial sort finds the restore target at its new position,
// while a later sort goes back to the first tile.
void GridStreams::sortItems(bool isInitialSort)
{
    ++_sorts;
    if (_sortType == SortType::byName) {
        // Both lists are sorted without asking which one is in use; an empty one costs next to
        // nothing.
        sortByLowerName(_sortedXStreams);
        sortByLowerName(_sortedXSeries);
    } else {
        // Newest first. Equal times keep their former order, so a list sorted by name before stays
        // alphabetical among them.
        sortStably(_sortedXStreams, [](const XStream& a, const XStream& b) { return a.added > b.added; });
        sortStably(_sortedXSeries,
                   [](const XSeriesInfo& a, const XSeriesInfo& b) { return a.lastModified > b.lastModified; });
    }
    qint64 selected = 0;
    if (isInitialSort && _restoreId) {
        // The search runs after the sort because the target's position is known only now. If no id
        // matches, the first tile is selected.
        for (qint64 i = 0; i < itemCount(); ++i) {
            const QString id = isSeries() ? _sortedXSeries[static_cast<size_t>(i)].seriesId
                                          : _sortedXStreams[static_cast<size_t>(i)].streamId;
            if (id == *_restoreId) {
                selected = i;
                break;
            }
        }
    }
    if (selected >= itemCount())
        selected = 0;
    _selectedIndex = selected;
    // The target serves once; clearing it keeps it from being applied again.
    if (isInitialSort)
        _restoreId.reset();
    _area->updateRange();
    if (isInitialSort) {
        // The first scroll waits for the screen's geometry (showEvent).
        if (_started)
            progressiveScrollToIndex(_selectedIndex);
    } else {
        // The order has changed under the old position, so the view returns to the top, and the
        // light leaves the bar for the first tile.
        _area->verticalScrollBar()->setValue(0);
        _selectedIndex = 0;
        _barFocus = -1;
    }
    updateBar();
    _area->viewport()->update();
}

void GridStreams::chooseSort(SortType type)
{
    // Choosing the order already in use does nothing, so scroll position, selection and the bar's
    // light all stay.
    if (_sortType == type)
        return;
    _sortType = type;
    sortItems(false);
}

// Jumps to the row of an item. The range must be up to date, since the target is clamped to the
// bar's maximum. Item 20 in 6 columns is in row 3; with rows of 336 the target is 3 * 336 - 56 =
// 952, which puts the row, starting at 1020, 68 px below the viewport's top.
void GridStreams::progressiveScrollToIndex(qint64 index)
{
    const qint64 row = index / columns();
    const qint64 target = row * _area->rowHeight() - kScrollMargin;
    QScrollBar* bar = _area->verticalScrollBar();
    // For the first row the target is -56, which becomes 0.
    const int clamped = static_cast<int>(std::clamp<qint64>(target, 0, bar->maximum()));
    if (bar->value() != clamped) {
        ++_jumps;
        bar->setValue(clamped);
    }
    if (index >= 0 && index < itemCount())
        _selectedIndex = index;
    _area->viewport()->update();
}

void GridStreams::moveSelection(qint64 index)
{
    // Callers may pass an index past either end; the selection then stays where it is.
    if (index < 0 || index >= itemCount() || index == _selectedIndex)
        return;
    _selectedIndex = index;
    // Keep the tile in view.
    const int rh = _area->rowHeight();
    // The row's top within the whole content. The view scrolls only as far as needed: with rows of
    // 336 and a viewport of 650 at offset 0, row 2 spans 684 to 1020 and moves the offset to 1020
    // - 650 = 370. Going up, the top padding is kept in view, so row 0 ends at offset 0.
    const qint64 top = kPadTop + (index / columns()) * rh;
    QScrollBar* bar = _area->verticalScrollBar();
    if (top < bar->value())
        bar->setValue(static_cast<int>(top - kPadTop));
    else if (top + rh > bar->value() + _area->viewport()->height())
        bar->setValue(static_cast<int>(std::min<qint64>(bar->maximum(), top + rh - _area->viewport()->height())));
    _area->viewport()->update();
}

// Remembers the item, its source and its category, then asks the window for the details page. What
// it stores is what lastBrowsed() and the constructor's restore search read when a grid is opened
// later.
void GridStreams::activateItem(qint64 index)
{
    // Reached with an empty list too, where the selected index is 0 and the count is 0.
    if (index < 0 || index >= itemCount()) {
        _globals.logger().logE(
            isSeries() ? QStringLiteral("_activateItem Error: Invalid series index %1 for _sortedXSeries length %2")
                             .arg(index)
                             .arg(itemCount())
                       : QStringLiteral("_activateItem Error: Invalid stream index %1 for _sortedXStreams length %2")
                             .arg(index)
                             .arg(itemCount()));
        return;
    }
    BrowsePage page;
    if (isSeries()) {
        const XSeriesInfo& series = _sortedXSeries[static_cast<size_t>(index)];
        // An invalid id leaves the last good one in place; the name is recorded either way, and
        // the restore search tries the name first.
        if (Globals::isValidSeriesId(series.seriesId))
            _globals.lastSeriesId = series.seriesId;
        _globals.lastWatchedSeriesName = series.name;
        // The page gets its own copy of the item, so later sorting cannot change what it shows.
        page = SeriesPage{_config.providerName, series};
    } else {
        const XStream& movie = _sortedXStreams[static_cast<size_t>(index)];
        _globals.lastVodStreamId = movie.streamId;
        _globals.lastWatchedVodName = movie.name;
        page = MoviePage{_config.providerName, movie};
    }
    // The globals are written before the page opens, so code run by openPage already sees the new
    // values.
    _globals.currentProviderName = _config.providerName;
    _globals.lastCategoryIdMap.insert(_config.providerName, _globals.currentCategoryIndex);
    if (_services.openPage)
        _services.openPage(page);
}

void GridStreams::handleBackNavigation()
{
    if (glaze::Navigator* navigator = glaze::Navigator::of(this))
        navigator->pop(_config.openedViaShortcut ? QVariant(true) : QVariant());
}

void GridStreams::updateBar()
{
    _back->setLit(_barFocus == 0);
    // A sort button is lit when the light is on it or when it is the order in use, so two buttons
    // can be lit at once.
    _byName->setLit(_barFocus == 1 || _sortType == SortType::byName);
    _byTime->setLit(_barFocus == 2 || _sortType == SortType::byTime);
    _title->setText(title());
}

// Works in two modes: with _barFocus at 0, 1 or 2 the keys move along back, name and time; below 0
// they move over the tiles. Back is handled before either mode.
void GridStreams::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool select = glaze::isActivateKey(key);
    if (glaze::isBackKey(key)) {
        handleBackNavigation();
        return;
    }
    if (_barFocus >= 0) {
        // Up, Down, or Left from the first button returns to the tiles, to the tile that was
        // selected before.
        if (key == Qt::Key_Down || (key == Qt::Key_Left && _barFocus == 0) || key == Qt::Key_Up) {
            _barFocus = -1;
        } else if (key == Qt::Key_Right && _barFocus < 2) {
            ++_barFocus;
        } else if (key == Qt::Key_Left) {
            // Left on button 0 was taken by the first branch, so this cannot go below 0 and leave
            // the bar by accident.
            --_barFocus;
        } else if (select) {
            if (_barFocus == 0) {
                handleBackNavigation();
                return;
            }
            // If this changes the order, the sort moves the light to the first tile; if the order
            // was already in use, the light stays on the button.
            chooseSort(_barFocus == 1 ? SortType::byName : SortType::byTime);
        }
        updateBar();
        _area->viewport()->update();
        // The event is not ignored here, so keys without a meaning in the bar are consumed as
        // well.
        return;
    }
    const int c = columns();
    if (select) {
        activateItem(_selectedIndex);
    } else if (key == Qt::Key_Up && _selectedIndex < c) {
        // From the top row, Up goes to the button roughly above the tile. With 6 columns, column 0
        // leads to back, 1 and 2 to name, 3 to 5 to time; with 3 columns each button has one
        // column.
        const qint64 col = _selectedIndex % c;
        _barFocus = col == 0 ? 0 : (col < c / 2.0 ? 1 : 2);
        updateBar();
        _area->viewport()->update();
    } else if (key == Qt::Key_Up) {
        moveSelection(_selectedIndex - c);
    } else if (key == Qt::Key_Down) {
        // Moves only when there is a tile straight below. With 8 items in 6 columns, tile 1 goes
        // to 7, but tile 2 would need 8 and stays. The key counts as handled in both cases.
        moveSelection(std::min(_selectedIndex + c, itemCount() - 1) == _selectedIndex ? _selectedIndex
                      : _selectedIndex + c < itemCount()                              ? _selectedIndex + c
                                                                                      : _selectedIndex);
    } else if (key == Qt::Key_Left && _selectedIndex % c != 0) {
        moveSelection(_selectedIndex - 1);
    } else if (key == Qt::Key_Right && _selectedIndex % c != c - 1) {
        moveSelection(_selectedIndex + 1);
    } else {
        // Left in the first column, Right in the last and keys not known here are passed on to the
        // parent widget.
        event->ignore();
        return;
    }
    event->accept();
}

void GridStreams::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Tile size and column count follow the grid's own width and height, so the range is computed
    // again here as well as on the area's own resize.
    _area->updateRange();
}

void GridStreams::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Taken at every show, so the keys work again when the grid comes back into view.
    setFocus(Qt::OtherFocusReason);
    // Only the first show scrolls to the restored item; later ones keep the position and selection
    // the user left.
    if (!_started) {
        _started = true;
        _globals.logger().logI(QStringLiteral("GridStreams: showing %1 items").arg(itemCount()));
        // Must come before the scroll: the range computed in the constructor was based on a size
        // from before the layout.
        _area->updateRange();
        progressiveScrollToIndex(_selectedIndex);
    }
}

}  // namespace korvid::browse
