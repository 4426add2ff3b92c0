/*
 * Handles the keys of the three browser columns, the actions of the first one, and the way into
 * the poster grid and back. A press goes through handleKey(), which picks the handler by
 * _lastFocus; the result decides whether the event is accepted or passed on to the parent. Held
 * arrows in the category and channel columns step through stepFirst() and stepSecond() on the key
 * repeat, while the source column moves once per press and previews on release. Handlers change
 * the indexes and _lastFocus first, then rebuild the columns, lay them out and scroll, in that
 * order.
 */
#include "app/browse/column_model.h"
#include "app/browse/grid_streams.h"
#include "app/browse/list_levels.h"
#include "app/browse/list_levels_state.h"
#include "app/foundation/globals.h"
#include "glaze/clock.h"
#include "glaze/ui/key_repeat.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"

#include <QKeyEvent>

namespace korvid::browse {

namespace {

constexpr int kSettingsDelayMs = 100;

}  // namespace

void ListLevelsState::keyPressEvent(QKeyEvent* event)
{
    static constexpr const char* kColumnNames[] = {"sources", "categories", "channels"};
    // Read before handleKey(), which may move _lastFocus, so the log names the column the key
    // reached and not the one it led to. The names are indexed by the enum's value and must keep
    // its order.
    const char* column = kColumnNames[static_cast<int>(_lastFocus)];
    const bool taken = handleKey(event);
    event->setAccepted(taken);
    // Which column a key reached and whether it acted: a key sent before a column had its rows shows up here.
    if (!event->isAutoRepeat())
        _globals.logger().logD(QStringLiteral("ListLevels key: %1 in %2 %3")
                                   .arg(event->key())
                                   .arg(QLatin1String(column), taken ? u"taken" : u"ignored"));
}

void ListLevelsState::keyReleaseEvent(QKeyEvent* event)
{
    // Qt can send releases during the desktop's auto-repeat too; acting on them would end the
    // held-key repeat while the key is still down.
    if (event->isAutoRepeat())
        return;
    _repeat->release(*event);
    // The preview waits for the release, so the step itself redraws just the source column and the
    // other lists are refilled once the key is up.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) && _lastFocus == BrowserColumn::Sources &&
        isCurrentRoute())
        previewTopIndex(_topIndex);
    event->ignore();
}

// True means the key is used up, even if nothing moved; false lets the parent have it. The checks
// run from general to particular: route, desktop repeat, Back, then the focused column.
bool ListLevelsState::handleKey(QKeyEvent* event)
{
    if (!isCurrentRoute())
        return false;
    const int key = event->key();
    // The desktop's own repeat is ignored: held keys repeat on the window clock (below).
    if (event->isAutoRepeat())
        return key == Qt::Key_Up || key == Qt::Key_Down || key == _repeat->heldKey();
    if (glaze::isBackKey(key)) {
        _repeat->stop();
        if (_owner.services().closeDrawer)
            _owner.services().closeDrawer();
        return true;
    }
    const bool vertical = key == Qt::Key_Up || key == Qt::Key_Down;
    // An arrow in the category or channel column hands over to press() below, so the repeat is
    // left alone for it. Any other key, and any key in the source column, ends a running repeat.
    if (!vertical || _lastFocus == BrowserColumn::Sources)
        _repeat->stop();
    switch (_lastFocus) {
        case BrowserColumn::Sources:
            if (key == Qt::Key_Right) {
                runTopAction(_topIndex);
                return true;
            }
            if (key == Qt::Key_Left)
                return true;
            if (vertical) {
                // Moves by one without wrapping. From -1, which handleReturnFromGrid() sets when
                // no source row fits, both arrows lead to row 0. The inner max keeps the upper
                // bound at 0 for an empty column, as clamp needs a range that isn't reversed.
                const qint64 next = std::clamp<qint64>(_topIndex + (key == Qt::Key_Down ? 1 : -1), 0,
                                                       std::max<qint64>(0, _topListItemCount - 1));
                if (next != _topIndex) {
                    _topIndex = next;
                    rebuildTop();
                    scrollTopTo(_topIndex);
                }
                return true;
            }
            if (glaze::isActivateKey(key)) {
                if (_topIndex < 0 || _topIndex >= _topListItemCount)
                    return false;
                runTopAction(_topIndex);
                return true;
            }
            return false;
        case BrowserColumn::Categories:
            if (key == Qt::Key_Left) {
                // A Plex view's rows are not those of _currentListType, so its index must not
                // overwrite the row kept for that type.
                if (_firstIndex >= 0 && !_plexView)
                    rememberFirstIndex();
                _lastFocus = BrowserColumn::Sources;
                rebuildTop();
                rebuildFirst();
                rebuildSecond();
                applyLayout();
                scrollTopTo(_topIndex);
                return true;
            }
            if (key == Qt::Key_Right || glaze::isActivateKey(key))
                return enterSecondList(glaze::isActivateKey(key));
            if (vertical) {
                // The step runs again while the key is held, and a page may open over the browser
                // meanwhile; the route is therefore checked on each step, and the repeat stops
                // itself.
                _repeat->press(*event, [this, key] {
                    if (!isCurrentRoute()) {
                        _repeat->stop();
                        return;
                    }
                    stepFirst(key);
                });
                return true;
            }
            return false;
        case BrowserColumn::Channels:
            if (key == Qt::Key_Left) {
                rememberSecondIndex(_secondListCategoryIndex, _secondIndex);
                _lastFocus = BrowserColumn::Categories;
                rebuildFirst();
                rebuildSecond();
                applyLayout();
                return true;
            }
            if (vertical) {
                _repeat->press(*event, [this, key] {
                    if (!isCurrentRoute()) {
                        _repeat->stop();
                        return;
                    }
                    stepSecond(key);
                });
                return true;
            }
            if (glaze::isActivateKey(key))
                return handleSecondListSelect();
            return false;
        default:
            return false;
    }
}

// Moves the category selection by one row and, when channels are shown, past any headers. With
// headers at rows 0 and 3, Down from 2 tries 3 and lands on 4, while Up from 1 runs through 0 to
// -1 and so stays on 1. Headers at the end hold the selection in the same way. The early return
// for no rows also keeps the clamps below from getting an upper bound of -1.
void ListLevelsState::stepFirst(int key)
{
    const qint64 n = static_cast<qint64>(_first.rows.size());
    if (n == 0)
        return;
    const bool tv = showsChannels();
    auto isHeader = [&](qint64 row) {
        const LookupEntry* entry = _first.entry(row);
        return entry && entry->isHeader();
    };
    qint64 candidate = _firstIndex;
    if (key == Qt::Key_Down) {
        candidate = std::clamp<qint64>(_firstIndex + 1, 0, n - 1);
        while (tv && candidate < n && isHeader(candidate))
            ++candidate;
        if (candidate >= n)
            candidate = _firstIndex;
    } else if (key == Qt::Key_Up) {
        candidate = std::clamp<qint64>(_firstIndex - 1, 0, n - 1);
        while (tv && candidate >= 0 && isHeader(candidate))
            --candidate;
        if (candidate < 0)
            candidate = _firstIndex;
    }
    if (candidate == _firstIndex)
        return;
    _firstIndex = candidate;
    _firstModel->setSelection(_firstIndex, _lastFocus == BrowserColumn::Categories);
    if (tv) {
        if (const LookupEntry* entry = _first.entry(_firstIndex); entry && !entry->isHeader())
            handleSecondJump(_firstIndex);
    }
    scrollFirstTo(_firstIndex);
}

// Stops at both ends: with 3 channels, Down on row 2 clamps 3 back to 2 and returns before
// anything is stored or redrawn. A list that is empty or belongs to no category (-1) is left
// alone, which also keeps the clamp's range valid.
void ListLevelsState::stepSecond(int key)
{
    if (_second.empty() || _secondListCategoryIndex == -1)
        return;
    qint64 candidate = _secondIndex;
    if (key == Qt::Key_Down)
        candidate = _secondIndex + 1;
    else if (key == Qt::Key_Up)
        candidate = _secondIndex - 1;
    candidate = std::clamp<qint64>(candidate, 0, _second.size() - 1);
    if (candidate == _secondIndex)
        return;
    _secondIndex = candidate;
    // Stored at every step under the category's row, so leaving the column by another way than
    // Left keeps the position too.
    rememberSecondIndex(_secondListCategoryIndex, _secondIndex);
    _secondModel->setSelection(_secondIndex, _lastFocus == BrowserColumn::Channels);
    scrollSecondTo(_secondIndex);
}

// Opens what the selected category row stands for: a grid for Plex, movies and series, the channel
// column for TV. The argument matters just for a TV row without a lookup entry, where an
// activating key is used up and Right is passed on.
bool ListLevelsState::enterSecondList(bool select)
{
    if (_firstIndex < 0 || _firstIndex >= static_cast<qint64>(_first.rows.size()))
        return true;
    // Tested before the list type, because _currentListType may still name an ordinary list while
    // Plex rows are shown.
    if (_plexView) {
        openPlexGrid(_firstIndex);
        return true;
    }
    if (_currentListType != ListType::Tv) {
        openGrid(_selectedProvider, _first.rows[static_cast<size_t>(_firstIndex)].id, _currentListType);
        return true;
    }
    const LookupEntry* entry = _first.entry(_firstIndex);
    if (!entry)
        return select;
    if (entry->isHeader())
        return true;
    handleSecondJump(_firstIndex);
    _lastFocus = BrowserColumn::Channels;
    rebuildTop();
    rebuildFirst();
    rebuildSecond();
    applyLayout();
    scrollSecondTo(_secondIndex);
    return true;
}

// Starts the selected channel and closes the drawer. It returns false, leaving the key to the
// parent, when the category row is missing or a header, or when no channel with a source is found
// at the selected row.
bool ListLevelsState::handleSecondListSelect()
{
    const LookupEntry* entry = _first.entry(_secondListCategoryIndex);
    if (!entry || entry->isHeader())
        return false;
    QString source;
    QString categoryId;
    const XChannel* found = _second.at(_globals, _secondIndex, &source, &categoryId);
    if (!found || source.isEmpty())
        return false;
    // Playback names the channel as what plays once it launches; closing the browser keeps its row.
    _repeat->stop();
    // The launch is handed over before closeDrawer(), which may close this state; the owner's
    // timer then carries it on.
    ListLevels& owner = _owner;
    owner.launchLater(ExtendedChannelInfo{*found, source, categoryId});
    if (owner.services().closeDrawer)
        owner.services().closeDrawer();
    return true;
}

// Runs the button whose own index equals actionIndex. That index is not a position in _topRows, so
// rows of other types don't shift it, and no match means nothing happens. Search, history and
// settings return early and leave the columns as they are; the list actions refill the category
// column and move the keys there.
void ListLevelsState::runTopAction(qint64 actionIndex)
{
    const TopRow* button = nullptr;
    for (const TopRow& row : _topRows) {
        if (row.type == TopRow::Type::Button && row.index == actionIndex)
            button = &row;
    }
    if (!button)
        return;
    // Copied, so the code below doesn't depend on the button pointer, which points into _topRows,
    // staying valid while the columns change.
    const QString action = button->action;
    const QString provider = button->provider;
    const BrowseServices& services = _owner.services();
    if (action.startsWith(kPlexSectionAction)) {
        _topIndex = actionIndex;
        openPlexSection(action, provider);
        return;
    }
    if (action == u"search") {
        if (services.openSearch)
            services.openSearch();
        return;
    }
    if (action == u"watch_history") {
        if (services.openPage)
            services.openPage(WatchHistoryPage{});
        return;
    }
    if (action == u"settings") {
        // The owner is captured instead of this, since closing the drawer can delete this state
        // before the 100 ms are over.
        ListLevels* owner = &_owner;
        if (services.closeDrawer)
            services.closeDrawer();
        owner->clock().singleShot(kSettingsDelayMs, owner, [owner] {
            if (owner->services().openMainMenu)
                owner->services().openMainMenu();
        });
        return;
    }
    // Must come before _currentListType and _plexView change: the row is filed under the type
    // still shown, and the Plex test needs the old view.
    if (_firstIndex >= 0 && !_plexView)
        rememberFirstIndex();
    if (action == u"vods" || action == u"series" || action == u"chans")
        _plexView.reset();
    if (action == u"vods" || action == u"series") {
        const ListType type = action == u"vods" ? ListType::Movies : ListType::Series;
        _globals.lastListType = type;
        _topIndex = actionIndex;
        _currentListType = type;
        _selectedProvider = provider;
        setMovieSeriesRows(provider);
        _firstPlaceholder.clear();
        _firstIndex = 0;
        _lastFocus = BrowserColumn::Categories;
        showSecondMessage({});
    } else if (action == u"chans") {
        _globals.lastListType = ListType::Tv;
        _topIndex = actionIndex;
        _currentListType = ListType::Tv;
        _selectedProvider = provider;
        _first = prepareFirstListData();
        _firstPlaceholder.clear();
        qint64 target = 0;
        // Finds the source's header and selects the row below it. If the header is row 3 and row 4
        // is a category, the target is 4; if row 4 is another header or doesn't exist, or the
        // source has no header, it is 0.
        for (size_t i = 0; i < _first.lookup.size(); ++i) {
            const auto& entry = _first.lookup[i];
            if (entry && entry->isHeader() && entry->source == provider) {
                const LookupEntry* next = _first.entry(static_cast<qint64>(i) + 1);
                target = next && !next->isHeader() ? static_cast<qint64>(i) + 1 : 0;
                break;
            }
        }
        _firstIndex = target;
        _lastFocus = BrowserColumn::Categories;
        handleSecondJump(target);
    } else {
        return;
    }
    rebuildTop();
    rebuildFirst();
    rebuildSecond();
    applyLayout();
    scrollTopTo(_topIndex);
    scrollFirstTo(_firstIndex);
}

// Fills the other columns for a source row without moving the keys. Unlike runTopAction(), it
// leaves _selectedProvider and the global last list type alone, so passing over a row doesn't
// count as choosing it.
void ListLevelsState::previewTopIndex(qint64 actionIndex)
{
    // A Plex section's row shows its view options while the keys stay here: moving the keys away would leave no
    // way back up or down the column.
    for (const TopRow& row : _topRows) {
        if (row.type == TopRow::Type::Button && row.index == actionIndex && row.action.startsWith(kPlexSectionAction) &&
            !row.action.endsWith(u':' + kPlexLiveTvSection)) {
            openPlexSection(row.action, row.provider, false);
            return;
        }
    }
    qint64 index = 0;
    QString source;
    std::optional<ListType> type;
    // Recounts the list buttons to turn an index into a source and type: enabled sources in stored
    // order, each with channels, movies, series, skipping kinds without items. If the first source
    // has channels and series and the second has movies, these get 0, 1 and 2, so index 2 gives
    // the second source's movies. The order must agree with the numbering of the top rows.
    for (const auto& [name, provider] : _globals.pds) {
        if (!provider.details.enabled)
            continue;
        const SourceCounts counts = countSourceItems(_globals, name);
        for (const auto& [count, listType] :
             {std::pair{&SourceCounts::channels, ListType::Tv}, std::pair{&SourceCounts::movies, ListType::Movies},
              std::pair{&SourceCounts::series, ListType::Series}}) {
            if (counts.*count <= 0)
                continue;
            if (index == actionIndex && !type) {
                source = name;
                type = listType;
            }
            ++index;
        }
        if (type)
            break;
    }
    if (!type)
        return;
    _plexView.reset();
    _currentListType = *type;
    if (type == ListType::Tv)
        _first = prepareFirstListData();
    else
        _first = {movieSeriesRows(_globals, source, *type), {}};
    _firstPlaceholder.clear();
    // The remembered row may come from another source of the same type or from a longer list: 12
    // is kept when there are 20 rows but becomes 0 when there are 10.
    const qint64 remembered = _lastFirstIndexByType[static_cast<size_t>(*type)];
    const qint64 row = remembered >= 0 && remembered < static_cast<qint64>(_first.rows.size()) ? remembered : 0;
    _firstIndex = row;
    rebuildFirst();
    const LookupEntry* entry = _first.entry(row);
    if (type == ListType::Tv && entry && !entry->isHeader())
        handleSecondJump(row);
    else
        showSecondMessage({});
    applyLayout();
    scrollFirstTo(row);
}

// There is one slot per list type, not per source. Callers first make sure that a row is selected
// and no Plex view is shown.
void ListLevelsState::rememberFirstIndex()
{
    _lastFirstIndexByType[static_cast<size_t>(_currentListType)] = _firstIndex;
}

// Pushes the poster grid for one category, giving it the streams and the item to focus. An unknown
// source or category still opens a grid, with no items and an empty name. Without a navigator
// nothing is stored or opened.
void ListLevelsState::openGrid(const QString& source, const QString& categoryId, ListType listType)
{
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    if (!navigator)
        return;
    GridStreams::Config config;
    config.providerName = source;
    QString name;
    if (listType == ListType::Movies) {
        const auto* byCategory = _globals.p.vodStreams.find(source);
        if (const auto* list = byCategory ? byCategory->find(categoryId) : nullptr)
            config.xStreams = *list;
        const auto* cats = _globals.p.vodCats.find(source);
        if (const XCategory* category = cats ? cats->find(categoryId) : nullptr)
            name = _globals.categoryName(*category, CategoryKind::movie);
        config.vodIdToFocus = _globals.lastVodStreamId;
    } else {
        const auto* byCategory = _globals.p.seriesStreams.find(source);
        if (const auto* list = byCategory ? byCategory->find(categoryId) : nullptr)
            config.xSeries = *list;
        const auto* cats = _globals.p.seriesCats.find(source);
        if (const XCategory* category = cats ? cats->find(categoryId) : nullptr)
            name = _globals.categoryName(*category, CategoryKind::series);
        if (!_globals.lastSeriesId.isEmpty())
            config.seriesIdToFocus = _globals.lastSeriesId;
    }
    storeCategory(source, categoryId, name);
    // Set before the grid opens, because handleReturnFromGrid() reads it to decide which list to
    // show.
    _globals.lastListType = listType;
    _repeat->stop();
    auto* grid = new GridStreams(_globals, _owner.clock(), _owner.services(), std::move(config));
    glaze::Route* route = navigator->pushPageRoute(grid, QStringLiteral("/grid_streams"));
    _gridOpen = true;
    // With this state as the connection's context, the handler is dropped if the browser is gone
    // by the time the grid's route finishes.
    connect(route, &glaze::Route::finished, this, [this](const QVariant&) {
        _gridOpen = false;
        handleReturnFromGrid();
    });
}

// Rebuilds the selection from the globals and not from the old indexes, since the current source,
// category or type may have changed while the grid was open. The category rows are refilled just
// when the type differs from the one shown.
void ListLevelsState::handleReturnFromGrid()
{
    _plexView.reset();
    const ListType type = _globals.lastListType.value_or(ListType::Tv);
    const QString source = _globals.currentProviderName;
    const QString category = _globals.currentCategoryIndex;
    if (_currentListType != type) {
        _currentListType = type;
        if (type == ListType::Tv)
            _first = prepareFirstListData();
        else if (!source.isEmpty())
            setMovieSeriesRows(source);
    }
    bool enabled = false;
    if (const Provider* provider = _globals.pds.find(source))
        enabled = provider->details.enabled;
    // With the source missing or disabled no top row is selected; the -1 is brought back into
    // range by the next arrow key in that column.
    _topIndex = enabled ? findCorrectTopIndex(_globals, type, source) : -1;
    qint64 row = 0;
    if (type == ListType::Tv) {
        const qint64 found = category == u"favorites" ? _first.favoritesRow() : _first.categoryRow(source, category);
        row = found >= 0 ? found : 0;
    } else {
        for (size_t i = 0; i < _first.rows.size(); ++i) {
            if (_first.rows[i].id == category) {
                row = static_cast<qint64>(i);
                break;
            }
        }
    }
    _firstIndex = row;
    const PlaybackState& record = _globals.playbackState;
    // The keys go to the channel column just when the playback record holds a channel of this very
    // source and category; otherwise they go to the categories.
    const bool onPlayedChannel = type == ListType::Tv && record.channelListIndex >= 0 &&
                                 record.providerName == source && record.categoryIndex == category;
    _lastFocus = onPlayedChannel ? BrowserColumn::Channels : BrowserColumn::Categories;
    rebuildTop();
    rebuildFirst();
    if (type == ListType::Tv) {
        handleSecondJump(_firstIndex);
    } else {
        showSecondMessage({});
    }
    applyLayout();
    scrollTopTo(_topIndex);
    scrollFirstTo(_firstIndex);
    setFocus(Qt::OtherFocusReason);
}

}  // namespace korvid::browse
