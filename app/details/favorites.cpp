/*
 * Groups the catalogue's live channels into categories and lets the user mark favourites among
 * them, painting the whole page itself. The constructor starts loadGroups, which fills _groups in
 * slices and then clears _loading. Input moves _highlight, _categoryIndex and _channelIndex, and
 * the painters read these back together with the two scroll offsets. _favorites is a copy of the
 * stored favourites' keys, so code that changes the stored list must rebuild it afterwards, or
 * ticks and counts go stale. The rectangle helpers serve both painting and hit testing.
 */
#include "app/details/favorites.h"

#include "app/details/page_parts.h"
#include "app/foundation/globals.h"
#include "app/widgets/get_cached_image.h"
#include "app/widgets/image_loader.h"
#include "glaze/guarded_task.h"
#include "glaze/preferences.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>

#include <QCoroTimer>

#include <algorithm>
#include <chrono>

namespace korvid::details {

namespace {

// Pixel sizes shared by the rectangle helpers, the scroll arithmetic and the painters, so that
// drawing and clicks stay aligned when one changes.
constexpr int kFavoritesMargin = 5;
constexpr int kTitleHeight = 50;
constexpr int kSettingHeight = 60;
constexpr int kListWidth = 300;
// The distance from one row to the next; paintList draws a row 4 pixels shorter, which leaves the
// gap.
constexpr int kListRowHeight = 56;
constexpr int kStripHeight = 24;
constexpr int kIconSize = 50;
// The grouping copies every channel, each copy touching its texts' shared counts scattered over the heap: it gives
// the event loop a turn every few milliseconds, looking at the clock after each run of channels.
constexpr qint64 kSliceMs = 8;
// The clock is read between runs, so a slice can overrun kSliceMs by the work of one run.
constexpr std::size_t kChannelsPerRun = 1000;
// selectedChannels returns a reference, so its empty answer needs an object that outlives the
// call.
const std::vector<ExtendedChannelInfo> kNoChannels;

}  // namespace

const QString Favorites::kShowFavoritesOnly = QStringLiteral("show_favorites_only");

Favorites::Favorites(DetailsServices services, QWidget* parent) : QWidget(parent), _services(std::move(services))
{
    setObjectName(QStringLiteral("Favorites"));
    setFocusPolicy(Qt::StrongFocus);
    if (_services.favoritesChanged)
        _services.favoritesChanged();
    // A QCoro task runs at once up to its first suspension, so the first slice is done inside this
    // constructor, and a small catalogue may be grouped before it returns.
    glaze::startGuarded(loadGroups(), {});
}

// Walks sources, then their categories, then runs of channels. Whatever must survive a pause is
// held by value: the source names, the category ids and the offset into the list. Pointers into
// the catalogue are not carried across a pause.
QCoro::Task<> Favorites::loadGroups()
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    Globals& globals = _services.globals;
    FavoriteGrouping grouping;
    QElapsedTimer slice;
    slice.start();
    QStringList sources;
    for (const auto& [source, provider] : globals.pds)
        if (provider.details.enabled)
            sources << source;
    for (const QString& source : sources) {
        // A source needs both its categories and its channels in the catalogue; with either
        // missing it is skipped.
        const auto* categories = globals.p.cats.find(source);
        if (!categories || !globals.p.chans.contains(source))
            continue;
        // Forgets the stream ids seen so far, so duplicates are dropped within a source but not
        // between sources.
        grouping.startSource(source);
        const std::vector<QString> categoryIds = categories->keys();
        for (const QString& categoryId : categoryIds) {
            QString name;
            for (std::size_t from = 0;;) {
                // Looked up again after every pause: the catalogue may have changed meanwhile.
                const XCategory* category = nullptr;
                if (const auto* table = globals.p.cats.find(source))
                    category = table->find(categoryId);
                const auto* lists = globals.p.chans.find(source);
                const std::vector<XChannel>* list = lists ? lists->find(categoryId) : nullptr;
                // Ends the category when it has vanished or the offset has reached the end, which
                // also covers a list that shrank during a pause.
                if (!category || !list || from >= list->size())
                    break;
                // Resolved with the first run and kept for the later ones, so a category's runs
                // land in one group.
                if (name.isNull())
                    name = category->categoryName(globals.categoryNameCache, source, CategoryKind::live);
                // With 2500 channels the runs are 1000, 1000 and 500; from is then 2500 and the
                // next pass leaves the loop.
                const std::size_t count = std::min(list->size() - from, kChannelsPerRun);
                grouping.add(categoryId, name, list->data() + from, count);
                from += count;
                if (slice.elapsed() >= kSliceMs) {
                    // Even a sleep of zero suspends the coroutine, which lets waiting input and
                    // repaints through.
                    auto pause = QCoro::sleepFor(std::chrono::milliseconds(0));
                    co_await std::move(pause);
                    // The page may have been destroyed during the pause; its members must not be
                    // touched after that.
                    if (lifetime.ended())
                        co_return;
                    slice.restart();
                }
            }
        }
    }
    // finish moves the result out, so grouping must not be used after this.
    _groups = grouping.finish();
    _favorites = favoriteKeys(globals.favorites);
    // _categoryIndex starts at 0, which would name a category that does not exist.
    if (_groups.names.isEmpty())
        _categoryIndex = -1;
    _loading = false;
    globals.logger().logI(QStringLiteral("Favorites: %1 channels in %2 categories, %3 favourites")
                              .arg(_groups.channelCount)
                              .arg(_groups.names.size())
                              .arg(_favorites.size()));
    update();
}

Favorites::~Favorites() = default;

void Favorites::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Key presses go to the focused widget, so the page asks for focus when it is shown.
    setFocus(Qt::OtherFocusReason);
}

// Tiles per row, from the width left beside the list: 1280 wide gives (1280 - 320) / 100 = 9. The
// minimum of 1 also keeps the divisions by columns() elsewhere valid on a narrow page.
int Favorites::columns() const
{
    return std::max(1, (width() - kSideWidth) / kTileStep);
}

// Empty while loading and when no category is selected. The lookup needs no check, because names
// holds exactly the keys of groups, only reordered.
const std::vector<ExtendedChannelInfo>& Favorites::selectedChannels() const
{
    if (_categoryIndex < 0 || _categoryIndex >= _groups.names.size())
        return kNoChannels;
    return *_groups.groups.find(_groups.names[_categoryIndex]);
}

// Looks in the _favorites copy rather than the stored list, since the painters ask this for many
// channels per repaint. The key pairs source and stream id: the same id in another source is a
// different favourite.
bool Favorites::isFavorite(const ExtendedChannelInfo& channel) const
{
    return _favorites.contains({channel.providerName, channel.channel.streamId});
}

// True for an empty selection, which makes bulkAction take its removing branch and find nothing to
// remove.
bool Favorites::allSelected() const
{
    const auto& channels = selectedChannels();
    return std::all_of(channels.begin(), channels.end(), [this](const auto& c) { return isFavorite(c); });
}

// Selects a category, starts its grid from the first tile and scrolls the list to show it. Moving
// past the bottom turns a whole page: with 10 rows visible from row 0, selecting 10 makes it the
// top row.
void Favorites::selectCategory(int index)
{
    _categoryIndex = index;
    _channelIndex = 0;
    _gridTop = 0;
    if (_categoryIndex < _listTop)
        _listTop = _categoryIndex;
    const int visible = std::max(1, listRect().height() / kListRowHeight);
    if (_categoryIndex >= _listTop + visible)
        _listTop = _categoryIndex;
}

// Dropping the selection empties selectedChannels and hides the grid, so no category stays marked
// while the highlight is above the list.
void Favorites::leaveCategories(FavoritesHighlight to)
{
    _highlight = to;
    _categoryIndex = -1;
}

// Flips the favourite state of the tile at _channelIndex. The index is -1 while the highlight is
// on the select-all button, hence the range check.
void Favorites::toggleHighlighted()
{
    const auto& channels = selectedChannels();
    if (_channelIndex < 0 || _channelIndex >= static_cast<int>(channels.size()))
        return;
    const ExtendedChannelInfo& channel = channels[static_cast<size_t>(_channelIndex)];
    Globals& globals = _services.globals;
    if (isFavorite(channel)) {
        removeFavorite(globals, {channel.providerName, channel.channel.streamId});
    } else {
        addFavorite(globals, XChannelHistory{channel.providerName, channel.categoryId, 0, channel.channel});
        // Adding a favourite also turns the switch on; removing one leaves the switch as it was.
        globals.prefs().setBool(kShowFavoritesOnly, true);
    }
    _favorites = favoriteKeys(globals.favorites);
}

// Decides the direction once, before the loop, and collects just the channels whose state differs.
// With 3 of 10 selected it adds the other 7; with all 10 selected it removes 10. _favorites stays
// unchanged until the change is stored, so the tests in the loop agree with that decision.
void Favorites::bulkAction()
{
    FavoriteChanges changes;
    const bool select = !allSelected();
    for (const ExtendedChannelInfo& channel : selectedChannels()) {
        if (select && !isFavorite(channel))
            changes.added.push_back({channel.providerName, channel.categoryId, 0, channel.channel});
        else if (!select && isFavorite(channel))
            changes.removed.push_back({channel.providerName, channel.channel.streamId});
    }
    // Stored at once, as one change: nothing waits for a later toggle to be written.
    changeFavorites(_services.globals, changes);
    _favorites = favoriteKeys(_services.globals.favorites);
}

void Favorites::toggleSwitch()
{
    glaze::Preferences& prefs = _services.globals.prefs();
    prefs.setBool(kShowFavoritesOnly, !prefs.getBool(kShowFavoritesOnly, false));
}

// Reports the change before popping, so the callback still runs while the page is on the
// navigator.
void Favorites::closeFavorites()
{
    if (_services.favoritesChanged)
        _services.favoritesChanged();
    if (glaze::Navigator* navigator = glaze::Navigator::of(this))
        navigator->pop();
}

// Scrolls by as few rows as needed. With 4 rows visible from row 0, moving to row 4 sets _gridTop
// to 4 - 4 + 1 = 1. Index -1 counts as row 0, so going up to the select-all button shows the
// grid's top.
void Favorites::keepTileInView()
{
    const int row = _channelIndex < 0 ? 0 : _channelIndex / columns();
    const int visibleRows = std::max(1, (gridRect().height() - kStripHeight) / kTileStep);
    if (row < _gridTop)
        _gridTop = row;
    else if (row >= _gridTop + visibleRows)
        _gridTop = row - visibleRows + 1;
}

void Favorites::keyPressEvent(QKeyEvent* event)
{
    // A held key acts once; its repeats are passed on unhandled.
    if (event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    const int key = event->key();
    // Tested before _loading, so the page can be left while the channels are still being grouped.
    if (glaze::isBackKey(key)) {
        closeFavorites();
        return;
    }
    if (_loading)
        return;
    const bool ok = isOkKey(key);
    const int count = static_cast<int>(selectedChannels().size());
    const int cols = columns();
    using H = FavoritesHighlight;
    // Each case moves the highlight or acts on it. Closing returns straight away, skipping the
    // scrolling and repaint below for a page that has been popped.
    switch (_highlight) {
        case H::Back:
            if (key == Qt::Key_Down)
                _highlight = H::Switch;
            else if (ok)
                return closeFavorites();
            break;
        case H::Switch:
            if (key == Qt::Key_Up)
                _highlight = H::Back;
            else if (key == Qt::Key_Down && !_groups.names.isEmpty()) {
                _highlight = H::CategoryList;
                selectCategory(0);
            } else if (ok)
                toggleSwitch();
            break;
        case H::CategoryList:
            // Up from the first category, or from an empty list, goes to the switch.
            if (key == Qt::Key_Up) {
                if (_categoryIndex <= 0)
                    leaveCategories(H::Switch);
                else
                    selectCategory(_categoryIndex - 1);
            } else if (key == Qt::Key_Down && _categoryIndex + 1 < _groups.names.size()) {
                selectCategory(_categoryIndex + 1);
            } else if (key == Qt::Key_Right && _categoryIndex >= 0) {
                // Entering the grid starts at its first tile, even if it was left from another
                // one.
                _highlight = H::Grid;
                _channelIndex = 0;
            }
            break;
        case H::SelectAll:
            if (key == Qt::Key_Up)
                leaveCategories(H::Switch);
            else if (key == Qt::Key_Down || key == Qt::Key_Right) {
                _highlight = H::Grid;
                _channelIndex = 0;
            } else if (key == Qt::Key_Left)
                _highlight = H::CategoryList;
            else if (ok)
                bulkAction();
            break;
        case H::Grid:
            if (key == Qt::Key_Up) {
                // With 9 columns, Up from tile 13 goes to 4, and Up from 4 leaves the grid for the
                // select-all button.
                if (_channelIndex < cols) {
                    _highlight = H::SelectAll;
                    _channelIndex = -1;
                } else {
                    _channelIndex -= cols;
                }
            } else if (key == Qt::Key_Down && _channelIndex + cols < count) {
                // Down needs a tile directly below: with 9 columns and 20 channels, tile 13 stays
                // put because 22 does not exist.
                _channelIndex += cols;
            } else if (key == Qt::Key_Left) {
                // Left from the first column goes back to the list, with the category still
                // selected.
                if (_channelIndex % cols == 0)
                    _highlight = H::CategoryList;
                else
                    --_channelIndex;
            } else if (key == Qt::Key_Right && _channelIndex + 1 < count && (_channelIndex + 1) % cols != 0) {
                // Right stops at the row's end instead of wrapping: with 9 columns, tile 8 stays
                // because 9 % 9 is 0.
                ++_channelIndex;
            } else if (ok) {
                toggleHighlighted();
            }
            break;
    }
    // Other keys go on to the parent. Arrows and OK count as handled even where they changed
    // nothing.
    if (!ok && key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right) {
        event->ignore();
        return;
    }
    keepTileInView();
    update();
}

QRect Favorites::switchRect() const
{
    return {kFavoritesMargin, kFavoritesMargin + kTitleHeight + 12, 60, 32};
}

// The list runs from below the title and settings to the bottom margin: a page 720 high starts it
// at 115 and leaves 600, room for 10 full rows.
QRect Favorites::listRect() const
{
    const int top = kFavoritesMargin + kTitleHeight + kSettingHeight;
    return {kFavoritesMargin, top, kListWidth, height() - top - kFavoritesMargin};
}

// QRect::right() is the last pixel inside, so the list ends at 304 and the grid starts at 319. Its
// top strip of kStripHeight holds the select-all button.
QRect Favorites::gridRect() const
{
    const QRect list = listRect();
    return {list.right() + 15, list.top(), width() - list.right() - 15 - kFavoritesMargin, list.height()};
}

QRect Favorites::selectAllRect() const
{
    const QRect grid = gridRect();
    return {grid.right() - 140, grid.top(), 140, kStripHeight};
}

// Clicks reach the switch and the select-all button. _categoryIndex is already 0 while loading, so
// _loading has to be tested as well.
void Favorites::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (switchRect().contains(point))
        toggleSwitch();
    else if (!_loading && _categoryIndex >= 0 && selectAllRect().contains(point))
        bulkAction();
    update();
}

void Favorites::paintEvent(QPaintEvent*)
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    const auto& colours = theme.colours();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Qt::black);
    const QRect back(kFavoritesMargin, kFavoritesMargin + 7, 36, 36);
    painter.setPen(QPen(_highlight == FavoritesHighlight::Back ? colours.danger : colours.onSurface, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(back);
    painter.drawText(back, Qt::AlignCenter, QStringLiteral("\u2190"));
    QFont font = painter.font();
    font.setPixelSize(22);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colours.onSurface);
    painter.drawText(QRect(0, kFavoritesMargin, width(), kTitleHeight), Qt::AlignCenter,
                     QStringLiteral("Manage Your Favorite Channels"));

    // Read from the preferences at each repaint, so toggling the switch needs nothing more than
    // update().
    const bool on = _services.globals.prefs().getBool(kShowFavoritesOnly, false);
    const QRect toggle = switchRect();
    painter.setPen(_highlight == FavoritesHighlight::Switch ? QPen(colours.focus, 2) : Qt::NoPen);
    painter.setBrush(on ? colours.accent : colours.inactive);
    painter.drawRoundedRect(toggle, 16, 16);
    painter.setBrush(colours.onSurface);
    painter.setPen(Qt::NoPen);
    // The knob sits 4 pixels from the left edge when off; when on, its 24 pixels end near the
    // right edge.
    painter.drawEllipse(on ? toggle.right() - 28 : toggle.left() + 4, toggle.top() + 4, 24, 24);
    font.setPixelSize(14);
    font.setBold(false);
    painter.setFont(font);
    painter.setPen(colours.onSurface);
    painter.drawText(QRect(toggle.right() + 10, toggle.top(), 80, toggle.height()), Qt::AlignVCenter,
                     on ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
    if (!_loading)
        painter.drawText(QRect(toggle.right() + 100, toggle.top() - 6, width(), 22), Qt::AlignVCenter,
                         QStringLiteral("You have %1 channels. Let's identify the ones that you care most about.")
                             .arg(_groups.channelCount));
    painter.drawText(
        QRect(toggle.right() + 100, toggle.top() + 16, width(), 22), Qt::AlignVCenter,
        QStringLiteral("Setting up favorites will help you find the channels you care about in the guide."));
    paintList(painter);
    paintGrid(painter);
}

// Paints rows from _listTop until one starts below the list. The selected counts are worked out
// here, so just the visible categories cost a pass over their channels.
void Favorites::paintList(QPainter& painter)
{
    const auto& colours = glaze::Theme::of(this).colours();
    const QRect list = listRect();
    painter.save();
    painter.setClipRect(list);
    for (int i = _listTop; i < _groups.names.size(); ++i) {
        const QRect row(list.left(), list.top() + (i - _listTop) * kListRowHeight, list.width(), kListRowHeight - 4);
        if (row.top() > list.bottom())
            break;
        const QString& name = _groups.names[i];
        const auto& channels = *_groups.groups.find(name);
        const int selected = static_cast<int>(
            std::count_if(channels.begin(), channels.end(), [this](const auto& c) { return isFavorite(c); }));
        if (i == _categoryIndex) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(_highlight == FavoritesHighlight::CategoryList ? colours.highlight
                                                                            : colours.faintHighlight);
            painter.drawRect(row);
        }
        QFont font = painter.font();
        font.setPixelSize(15);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(colours.onSurface);
        // The name takes the upper half of the row and the counts the lower half.
        const QRect text = row.adjusted(24, 4, -6, -row.height() / 2);
        painter.drawText(text, Qt::AlignVCenter, painter.fontMetrics().elidedText(name, Qt::ElideRight, text.width()));
        font.setBold(false);
        font.setPixelSize(12);
        painter.setFont(font);
        painter.setPen(colours.secondaryText);
        painter.drawText(row.adjusted(24, row.height() / 2, -6, -4), Qt::AlignVCenter,
                         QStringLiteral("(%1 total, %2 selected)").arg(channels.size()).arg(selected));
        if (i == _categoryIndex) {
            painter.setPen(colours.onSurface);
            painter.drawText(row.adjusted(4, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("\u25B6"));
        }
    }
    painter.restore();
}

// Paints the button strip, then the tiles from the first visible row until one starts below the
// grid, so icons are requested for visible tiles alone.
void Favorites::paintGrid(QPainter& painter)
{
    if (_categoryIndex < 0)
        return;
    const auto& colours = glaze::Theme::of(this).colours();
    const QRect grid = gridRect();
    const QRect selectAll = selectAllRect();
    painter.setPen(_highlight == FavoritesHighlight::SelectAll ? QPen(colours.focus, 2) : QPen(colours.onSurface));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(selectAll);
    painter.drawText(selectAll, Qt::AlignCenter,
                     allSelected() ? QStringLiteral("Deselect all") : QStringLiteral("Select all"));
    const auto& channels = selectedChannels();
    const int cols = columns();
    widgets::ImageLoader* loader = widgets::ImageLoader::of(this);
    painter.save();
    // Keeps the tiles out of the strip with the button.
    painter.setClipRect(grid.adjusted(0, kStripHeight + 4, 0, 0));
    const int firstTile = _gridTop * cols;
    for (int i = firstTile; i < static_cast<int>(channels.size()); ++i) {
        // With 9 columns and _gridTop 2 painting starts at tile 18; tile 20 gets row 20 / 9 - 2 =
        // 0 and column 2.
        const int row = i / cols - _gridTop;
        const QRect tile(grid.left() + (i % cols) * kTileStep, grid.top() + kStripHeight + 4 + row * kTileStep,
                         kTileStep - 2, kTileStep - 2);
        if (tile.top() > grid.bottom())
            break;
        const ExtendedChannelInfo& channel = channels[static_cast<size_t>(i)];
        const bool favourite = isFavorite(channel);
        const bool highlighted = _highlight == FavoritesHighlight::Grid && i == _channelIndex;
        painter.setPen(highlighted ? QPen(colours.focus, 2) : Qt::NoPen);
        painter.setBrush(highlighted ? colours.highlight : favourite ? colours.faintHighlight : colours.surface);
        painter.drawRect(tile);
        const QString icon = channel.channel.getBestIcon(_services.globals.p);
        // Stays null without a loader or a network address, and the movie icon is drawn instead.
        QImage image;
        if (loader && widgets::isNetworkImageAddress(icon))
            image = loader->image(wrappedCachedNetworkImageProvider(loader->logger(), icon, 200, 200));
        const QRect iconBox(tile.center().x() - kIconSize / 2, tile.top() + 6, kIconSize, kIconSize);
        if (!image.isNull())
            widgets::paintScaledDown(painter, iconBox, image);
        else
            widgets::paintMovieIcon(painter, iconBox, kIconSize / 2, colours.inactive);
        QFont font = painter.font();
        font.setPixelSize(11);
        painter.setFont(font);
        painter.setPen(colours.onSurface);
        // The name may wrap, so it is elided to twice the tile's width rather than once.
        painter.drawText(tile.adjusted(4, kIconSize + 8, -4, -2), Qt::AlignHCenter | Qt::TextWordWrap,
                         painter.fontMetrics().elidedText(channel.channel.name, Qt::ElideRight, 2 * tile.width()));
        const QRect box(tile.right() - 16, tile.top() + 4, 12, 12);
        painter.setPen(colours.onSurface);
        painter.setBrush(favourite ? colours.accent : Qt::transparent);
        painter.drawRect(box);
    }
    painter.restore();
}

}  // namespace korvid::details
