/*
 * Runs the channel browser's three columns: sources at the top level, then categories or view
 * options, then channels. Selection lives in _topIndex, _firstIndex and _secondIndex, and
 * _lastFocus names the active column; the rebuild methods copy these into the models, and
 * applyLayout derives the widths from the focus. On start the last position is restored from the
 * globals, and choosing a category writes it back there. While data is missing, placeholders are
 * shown and stream subscriptions or timers trigger a later refresh. Closing saves the position and
 * ends the subscriptions.
 */
#include "app/browse/list_levels_state.h"

#include "app/browse/column_box.h"
#include "app/browse/column_model.h"
#include "app/widgets/image_requests.h"
#include "app/browse/list_levels.h"
#include "app/foundation/favorite_channels.h"
#include "app/foundation/globals.h"
#include "app/widgets/plain_label.h"
#include "glaze/clock.h"
#include "glaze/ui/key_repeat.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QStackedWidget>

#include <algorithm>

namespace korvid::browse {

namespace {

// Takes the place of a category id in the globals while Favorites is selected, so it is compared
// with currentCategoryIndex in several methods.
const QString kFavorites = QStringLiteral("favorites");

// What an empty category column says while a kind of data loads.
// What the first column says while a part of the catalogue loads.
QString loadingLabel(DataType type)
{
    switch (type) {
        case DataType::categories:
            return QStringLiteral("Loading categories");
        case DataType::channels:
            return QStringLiteral("Loading channels");
        case DataType::vod:
            return QStringLiteral("Loading VOD");
        case DataType::series:
            return QStringLiteral("Loading series");
        case DataType::epg:
            return QStringLiteral("Loading guide");
    }
    // Reached only by a value outside the cases above; the label is then empty.
    return {};
}

// The view only displays. It takes no focus and keeps no selection, because the state handles both
// and passes the selected row to the model. The delegate is a child of the view and goes with it.
QListView* makeColumnView(QWidget* parent, ColumnModel* model, int extent, ImageRequests* logos)
{
    auto* view = new QListView(parent);
    view->setModel(model);
    view->setItemDelegate(new ColumnDelegate(*model, extent, logos, view));
    view->setUniformItemSizes(true);
    // The scroll methods compute pixel offsets, so the scroll bar's value has to count pixels, not
    // rows.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A hidden bar still holds the scroll position and its maximum, which the scroll methods use.
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFocusPolicy(Qt::NoFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setAttribute(Qt::WA_TranslucentBackground);
    view->viewport()->setAutoFillBackground(false);
    QPalette colours = view->palette();
    // The viewport would otherwise be painted in the palette's base colour and cover what lies
    // behind the list.
    colours.setColor(QPalette::Base, Qt::transparent);
    view->setPalette(colours);
    return view;
}

}  // namespace

// Builds from the inside out: models, views, the stacks that swap a list for a text, then the
// column boxes. The call to start comes last because it fills and lays out all of them.
ListLevelsState::ListLevelsState(ListLevels& owner) : QWidget(&owner), _owner(owner), _globals(owner.globals())
{
    _instanceId = owner.nextInstanceNumber() - 1;
    setObjectName(QStringLiteral("ListLevelsState"));
    setAccessibleName(QStringLiteral("ListLevelsContainerFocusNode"));
    setFocusPolicy(Qt::StrongFocus);
    _repeat = new glaze::KeyRepeat(owner.clock(), this);

    _topModel = new ColumnModel(this);
    _firstModel = new ColumnModel(this);
    _secondModel = new ColumnModel(this);
    _topView = makeColumnView(this, _topModel, kTopRowExtent, nullptr);
    _topView->setObjectName(QStringLiteral("TopList"));
    _firstView = makeColumnView(this, _firstModel, kRowExtent, nullptr);
    _firstView->setObjectName(QStringLiteral("FirstList"));
    _secondView = makeColumnView(this, _secondModel, kRowExtent, &owner.logos());
    _secondView->setObjectName(QStringLiteral("SecondList"));
    // A logo that arrives late needs only a repaint, as the row heights are fixed and the model's
    // data has not changed.
    connect(&owner.logos(), &ImageRequests::ready, _secondView->viewport(), qOverload<>(&QWidget::update));

    // The stack shows either the list or the label. rebuildFirst decides which, and rebuildSecond
    // does the same for the other stack.
    _firstStack = new QStackedWidget(this);
    _firstStack->addWidget(_firstView);
    _firstPlaceholderLabel = widgets::plainLabel(
        {}, _firstStack, {.alignment = Qt::AlignCenter, .colour = glaze::Theme::of(_firstStack).colours().onSurface});
    _firstStack->addWidget(_firstPlaceholderLabel);
    _secondStack = new QStackedWidget(this);
    _secondStack->addWidget(_secondView);
    _secondMessageLabel = widgets::plainLabel(
        {}, _secondStack, {.alignment = Qt::AlignCenter, .colour = glaze::Theme::of(_secondStack).colours().onSurface});
    _secondStack->addWidget(_secondMessageLabel);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _topColumn = new ColumnBox(_topView, false, this);
    _firstColumn = new ColumnBox(_firstStack, false, this);
    _secondColumn = new ColumnBox(_secondStack, true, this);
    row->addWidget(_topColumn);
    row->addWidget(_firstColumn);
    row->addWidget(_secondColumn);
    // The stretch takes up spare width, so the columns stay together at the left.
    row->addStretch(1);

    start();
}

ListLevelsState::~ListLevelsState() = default;

// --- Start --------------------------------------------------------------------------------------------------

void ListLevelsState::start()
{
    // The steps below go from choosing the list type, through finding the rows and the selection,
    // to the first build of the columns. A queued call then repeats the build and scrolls.
    _owner.setCurrentState(this);
    listenToPlexRegistry();
    setupDataWait();
    const QString source = _globals.currentProviderName;
    // Taken before the remembered id replaces currentCategoryIndex below. The search through the
    // movie or series rows uses this earlier value.
    const QString category0 = _globals.currentCategoryIndex;
    _currentListType = _globals.lastListType.value_or(ListType::Tv);
    // For an M3U source a remembered movies or series type is turned into live TV, and the change
    // is stored so that the globals agree with what is shown.
    if (isM3uSource(_globals, source) &&
        (_currentListType == ListType::Movies || _currentListType == ListType::Series)) {
        _currentListType = ListType::Tv;
        _globals.lastListType = ListType::Tv;
    }
    if (const auto stored = _globals.lastCategoryIdMap.constFind(source); stored != _globals.lastCategoryIdMap.cend())
        _globals.currentCategoryIndex = *stored;
    if (const auto name = _globals.lastCategoryNameMap.constFind(source); name != _globals.lastCategoryNameMap.cend())
        _globals.currentCategoryName = *name;
    const bool moviesOrSeries = _currentListType == ListType::Movies || _currentListType == ListType::Series;
    // Movies and series start in the category column and live TV in the source column. The steps
    // below can still change this when there are no rows or when the playing channel is found.
    _lastFocus = moviesOrSeries ? BrowserColumn::Categories : BrowserColumn::Sources;

    if (_currentListType == ListType::Tv) {
        _first = prepareFirstListData();
        restoreTvSelection();
    } else {
        QString from = source;
        // With no current source, the first one that has streams of the wanted kind is taken and
        // made current. If there is none, the name stays empty and the placeholder below is shown.
        if (from.isEmpty()) {
            const bool series = _currentListType == ListType::Series;
            if (series && _globals.p.seriesStreams.size() > 0)
                from = _globals.p.seriesStreams.begin()->first;
            else if (!series && _globals.p.vodStreams.size() > 0)
                from = _globals.p.vodStreams.begin()->first;
            if (!from.isEmpty())
                _globals.currentProviderName = from;
        }
        _first = {movieSeriesRows(_globals, from, _currentListType), {}};
        // There is nothing to select in an empty category column, so the focus goes to the
        // sources.
        if (_first.rows.empty()) {
            _firstIndex = 0;
            _lastFocus = BrowserColumn::Sources;
            showMovieSeriesPlaceholder(from);
        } else {
            // Row 0 remains the choice when no row carries the wanted id.
            _firstIndex = 0;
            for (size_t i = 0; i < _first.rows.size(); ++i) {
                if (_first.rows[i].id == category0) {
                    _firstIndex = static_cast<qint64>(i);
                    break;
                }
            }
        }
    }
    if (_currentListType == ListType::Tv && _firstIndex != -1)
        checkIfShouldFocusSecondList();
    _selectedProvider = _globals.currentProviderName;
    // A negative result means no button was found, and the first one is used.
    _topIndex = std::max<qint64>(0, findCorrectTopIndex(_globals, _currentListType, _selectedProvider));
    if (_firstIndex < 0 && !_first.rows.empty())
        _firstIndex = 0;
    rebuildTop();

    // Without live rows the column shows an instruction text and the focus stays with the sources
    // until data arrives.
    if (_currentListType == ListType::Tv && (_firstIndex == -1 || _first.rows.empty())) {
        _lastFocus = BrowserColumn::Sources;
        _firstIndex = 0;
        _firstPlaceholder = QStringLiteral("Loading TV channels...\n\nUse arrow keys to navigate");
        showSecondMessage({});
    } else if (_firstPlaceholder.isEmpty()) {
        // For live TV this fills the channel column from the selected category. Movies and series
        // have no channel column, so its content is cleared.
        if (_currentListType == ListType::Tv)
            handleSecondJump(_firstIndex);
        else
            showSecondMessage({});
    }
    rebuildFirst();
    applyLayout();

    // Queued so that it runs from the event loop, after the constructor has returned. The
    // viewports can have their real heights by then, which the centring needs. Qt drops the call
    // if this object is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!isCurrentRoute())
                return;
            if (_currentListType == ListType::Tv && _firstIndex != -1) {
                scrollFirstTo(_firstIndex);
                scrollSecondTo(_secondIndex);
            } else if (_firstIndex != -1) {
                scrollFirstTo(_firstIndex);
            }
            // Only live TV has a channel column, so a focus left there would point at a hidden
            // column.
            if (_lastFocus == BrowserColumn::Channels && _currentListType != ListType::Tv)
                _lastFocus = BrowserColumn::Sources;
            scrollTopTo(_topIndex);
            rebuildTop();
            rebuildFirst();
            rebuildSecond();
            applyLayout();
        },
        Qt::QueuedConnection);

    if (_owner.services().epgUpdates) {
        // A guide update changes only the programme texts of the channels, so the other two
        // columns are left alone.
        _epgSub = _owner.services().epgUpdates->listen(this, [this](const QString&) {
            if (_currentListType == ListType::Tv)
                rebuildSecond();
        });
    }
}

// Chooses the row in order of preference: Favorites if the last played channel is a favorite and
// no other category is remembered, then the current category, then the first category of any
// source, then row 0. With no rows at all _firstIndex becomes -1, which start takes as still
// loading.
void ListLevelsState::restoreTvSelection()
{
    const QString source = _globals.currentProviderName;
    const QString stored = _globals.lastCategoryIdMap.value(source);
    const PlaybackState& record = _globals.playbackState;
    // A stream id of -1 means that nothing has been played. Source and stream id are compared
    // together, as two sources can use the same id.
    const bool recordIsFavorite =
        record.streamId != -1 && isFavorite(_globals.favorites, {record.providerName, record.streamId});
    const qint64 favoritesRow = _first.favoritesRow();
    qint64 row = -1;
    // A remembered category other than Favorites wins even if the channel is a favorite. With "12"
    // stored for the source, the search below goes for category 12.
    if (recordIsFavorite && (stored.isEmpty() || stored == kFavorites) && favoritesRow >= 0) {
        row = favoritesRow;
        _globals.currentCategoryIndex = kFavorites;
        _globals.currentCategoryName = QStringLiteral("Favorites");
    } else if (_globals.currentCategoryIndex == kFavorites) {
        row = favoritesRow;
    } else {
        row = _first.categoryRow(source, _globals.currentCategoryIndex);
    }
    // The category looked for is not in the rows. The first real category is used, and the globals
    // move to its source and id so that they match the selected row.
    if (row < 0) {
        for (size_t i = 0; i < _first.lookup.size(); ++i) {
            const auto& entry = _first.lookup[i];
            if (entry && entry->kind == LookupEntry::Kind::Category) {
                row = static_cast<qint64>(i);
                _globals.currentProviderName = entry->source;
                _globals.currentCategoryIndex = entry->categoryId;
                break;
            }
        }
    }
    if (row < 0 && !_first.rows.empty())
        row = 0;
    _firstIndex = row;
    selectRememberedTvCategory();
}

// Lets a remembered name override the row found by id, which helps when a source has given the
// same category a new id. Nothing changes for Favorites, when no name is stored, or when no row
// matches.
void ListLevelsState::selectRememberedTvCategory()
{
    // A remembered name is looked for in the current source first: a same-named category of another source that
    // happens to come earlier in the rows must not win.
    const QString source = _globals.currentProviderName;
    const QString storedName = _globals.lastCategoryNameMap.value(source);
    if (storedName.isEmpty() || _globals.currentCategoryIndex == kFavorites)
        return;
    // Searches one group of rows per call: with true the rows of the current source, with false
    // those of the other sources. Rows that are not categories have no name to compare and are
    // skipped.
    auto findByName = [&](bool sameSource) -> qint64 {
        for (size_t i = 0; i < _first.lookup.size(); ++i) {
            const auto& entry = _first.lookup[i];
            if (!entry || entry->kind != LookupEntry::Kind::Category || (entry->source == source) != sameSource)
                continue;
            const auto* cats = _globals.p.cats.find(entry->source);
            const XCategory* category = cats ? cats->find(entry->categoryId) : nullptr;
            if (category && _globals.categoryName(*category).compare(storedName, Qt::CaseInsensitive) == 0)
                return static_cast<qint64>(i);
        }
        return -1;
    };
    qint64 row = findByName(true);
    if (row < 0)
        row = findByName(false);
    if (row >= 0)
        _firstIndex = row;
}

// Moves the focus to the channels when the selected row is Favorites or the category of the last
// played channel. It depends on _firstIndex, so the selection must be restored first.
void ListLevelsState::checkIfShouldFocusSecondList()
{
    const PlaybackState& record = _globals.playbackState;
    const LookupEntry* entry = _first.entry(_firstIndex);
    if (!entry || record.listType != ListType::Tv || entry->isHeader())
        return;
    if (entry->isFavorites()) {
        _lastFocus = BrowserColumn::Channels;
        return;
    }
    // Source and category id must both match, since an id is only meaningful within its source.
    if (record.channelListIndex >= 0 && record.providerName == entry->source &&
        record.categoryIndex == entry->categoryId)
        _lastFocus = BrowserColumn::Channels;
}

// Joins what the category rows are cached by. Sources B and A with three favorites end the key in
// "A,B:0:3". The key does not reflect the categories or channels themselves, so invalidateCaches
// must run when those change.
QString ListLevelsState::generateCacheKey() const
{
    QStringList names;
    for (const auto& [name, provider] : _globals.pds)
        names << name;
    // Sorted so that the same set of sources gives the same key whatever its order.
    names.sort();
    return listTypeText(_currentListType) + u':' + _selectedProvider + u':' + names.join(u',') + QStringLiteral(":0:") +
           QString::number(_globals.favorites.size());
}

CategoryRows ListLevelsState::prepareFirstListData()
{
    const QString key = generateCacheKey();
    // Returns the cached rows only if the key is also the last one used. Going back to an earlier
    // key therefore builds its rows again.
    if (_lastFirstListCacheKey == key && _firstListCache.contains(key))
        return _firstListCache.value(key);
    CategoryRows rows = prepareLiveRows(_globals);
    _firstListCache.insert(key, rows);
    _lastFirstListCacheKey = key;
    return rows;
}

// These rows come without a lookup, which only the live rows need to tell headers, Favorites and
// categories apart.
void ListLevelsState::setMovieSeriesRows(const QString& source)
{
    _first = {movieSeriesRows(_globals, source, _currentListType), {}};
}

// Drops everything derived from the catalogue: category rows, counts per source and visible
// channels. The remembered channel row of each category is a user position, not derived data, and
// is kept.
void ListLevelsState::invalidateCaches()
{
    _firstListCache.clear();
    _providerCountsCache.clear();
    _visibleCache.clear();
    _lastFirstListCacheKey.reset();
}

// False while the grid is open or another route lies on top. Without a navigator, with no routes,
// or when this widget belongs to no route, nothing can cover it and the answer is true.
bool ListLevelsState::isCurrentRoute() const
{
    if (_gridOpen)
        return false;
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    if (!navigator || navigator->depth() == 0)
        return true;
    return navigator->current() == navigator->routeOf(this) || navigator->routeOf(this) == nullptr;
}

// --- Columns ------------------------------------------------------------------------------------------------

void ListLevelsState::rebuildTop()
{
    // The source counts come from a cache that is passed in, so new data shows here only after
    // invalidateCaches.
    _topRows = buildTopRows(_globals, _providerCountsCache, plexServers());
    // Only buttons are counted because _topIndex numbers buttons, while the model's rows include
    // headers and dividers. For the rows header, button 0, button 1, divider, button 2, a
    // _topIndex of 2 selects model row 4.
    qint64 buttons = 0;
    for (const TopRow& row : _topRows)
        buttons += row.type == TopRow::Type::Button ? 1 : 0;
    _topListItemCount = buttons;
    // The function reads _topRows by row number, so the rows and the model's count have to be
    // replaced together.
    _topModel->reset(static_cast<qint64>(_topRows.size()), [this](qint64 r) {
        const TopRow& row = _topRows[static_cast<size_t>(r)];
        const RowKind kind = row.type == TopRow::Type::Header   ? RowKind::TopHeader
                             : row.type == TopRow::Type::Button ? RowKind::TopButton
                                                                : RowKind::TopDivider;
        return RowInfo{kind, row.title, {}, false, row.action};
    });
    qint64 selectedRow = -1;
    for (size_t i = 0; i < _topRows.size(); ++i) {
        if (_topRows[i].type == TopRow::Type::Button && _topRows[i].index == _topIndex)
            selectedRow = static_cast<qint64>(i);
    }
    _topModel->setSelection(selectedRow, _lastFocus == BrowserColumn::Sources);
    _topModel->setNarrow(_lastFocus != BrowserColumn::Sources);
}

// Ends in one of three states: a placeholder set by another method, a loading text for live TV, or
// the list itself. The model is reset only in the last case.
void ListLevelsState::rebuildFirst()
{
    if (!_firstPlaceholder.isEmpty() && _first.rows.empty()) {
        _firstPlaceholderLabel->setText(_firstPlaceholder);
        _firstStack->setCurrentWidget(_firstPlaceholderLabel);
        return;
    }
    // Live rows are asked for again on each rebuild while there are none, so the list appears as
    // soon as the catalogue can provide it.
    if (_currentListType == ListType::Tv && _first.rows.empty()) {
        _first = prepareFirstListData();
        if (_first.rows.empty()) {
            // The text of the latest progress event is preferred. Without one, the wording follows
            // what the current source still lacks: categories first, then channels.
            QString text = _loadingStatusText;
            if (text.isEmpty()) {
                const QString source = _globals.currentProviderName;
                const auto* cats = _globals.p.cats.find(source);
                const auto* chans = _globals.p.chans.find(source);
                qint64 channels = 0;
                if (chans) {
                    // Categories without channels may already be listed, so the channels are added
                    // up instead of counting the lists.
                    for (const auto& [id, list] : *chans)
                        channels += static_cast<qint64>(list.size());
                }
                text = !cats || cats->size() == 0 ? QStringLiteral("Loading categories\u2026")
                       : channels == 0            ? QStringLiteral("Loading channels\u2026")
                                                  : QStringLiteral("Loading\u2026");
            }
            _firstPlaceholderLabel->setText(text);
            _firstStack->setCurrentWidget(_firstPlaceholderLabel);
            return;
        }
    }
    // A text left here would come back as soon as the rows became empty again.
    _firstPlaceholder.clear();
    _firstStack->setCurrentWidget(_firstView);
    _firstModel->reset(static_cast<qint64>(_first.rows.size()), [this](qint64 r) {
        const LookupEntry* entry = _first.entry(r);
        // Rows without a lookup entry, such as movie categories and Plex view options, are drawn
        // as ordinary categories.
        const bool header = entry && entry->isHeader();
        return RowInfo{header ? RowKind::CategoryHeader : RowKind::Category,
                       _first.rows[static_cast<size_t>(r)].title,
                       {},
                       false,
                       {}};
    });
    _firstModel->setSelection(_firstIndex, _lastFocus == BrowserColumn::Categories);
}

// Shows the message whenever there is one, even if channels are set. Callers must therefore clear
// _secondMessageText before they expect the list.
void ListLevelsState::rebuildSecond()
{
    if (!_secondMessageText.isEmpty() || _second.empty()) {
        _secondModel->reset(0, {});
        _secondMessageLabel->setText(_secondMessageText);
        _secondStack->setCurrentWidget(_secondMessageLabel);
        return;
    }
    _secondStack->setCurrentWidget(_secondView);
    // The time is taken once per build and given to every row.
    const qint64 now = _owner.clock().nowMs() / 1000;
    _secondModel->reset(_second.size(), [this, now](qint64 r) {
        // The rows hold references into the catalogue, so a channel may be gone by the time it is
        // looked up. Its row is then drawn empty, which keeps the row count valid.
        const XChannel* channel = _second.at(_globals, r);
        if (!channel)
            return RowInfo{RowKind::Channel, {}, {}, false, {}};
        const ChannelEpgRow row = channelEpgRow(_globals, _owner.services().currentProgram, *channel, now, now);
        return RowInfo{RowKind::Channel, row.text, row.logoUrl, channel->tvArchive == 1, {}};
    });
    _secondModel->setSelection(_secondIndex, _lastFocus == BrowserColumn::Channels);
}

// Emptying _second as well makes rebuildSecond take its message branch. An empty text therefore
// gives a blank column.
void ListLevelsState::showSecondMessage(const QString& text)
{
    _second = {};
    _secondMessageText = text;
    rebuildSecond();
}

// Derives every width from the window and the focus. In a window 1920 wide with the sources
// focused, the top and first columns get 480 each and the second 0. With the focus further in, the
// top shrinks to kNarrowTopWidth and the channels, if shown, get 960.
void ListLevelsState::applyLayout()
{
    QWidget* top = window();
    // Before the widget sits inside a window there is no size to follow, so a fixed one is
    // assumed.
    const QSize screen = top && top != this ? top->size() : QSize(800, 600);
    const int w = screen.width();
    const int topWidth = _lastFocus != BrowserColumn::Sources ? kNarrowTopWidth : w / 4;
    const int firstWidth = w / 4;
    // While the sources have the focus the channel column keeps a width of 0 and adds nothing to
    // the total.
    const int secondWidth = showsChannels() && _lastFocus != BrowserColumn::Sources ? w / 2 : 0;
    _topColumn->setFixedWidth(topWidth);
    _firstColumn->setFixedWidth(firstWidth);
    _firstColumn->setSeparated(!showsChannels());
    _secondColumn->setFixedWidth(secondWidth);
    _secondColumn->setVisible(showsChannels());
    const int total = topWidth + firstWidth + secondWidth;
    // The columns reach the window's bottom from where the browser starts (below the title bar), not beyond it.
    const int below = top && top != this ? _owner.mapTo(top, QPoint(0, 0)).y() : 0;
    setFixedSize(total, screen.height() - below);
    _owner.setFixedWidth(total);
    // The drawer's panel follows the width the columns need.
    if (QWidget* panel = _owner.parentWidget(); panel && panel != top)
        panel->resize(total, panel->height());
    // The top rows are drawn in their narrow form exactly when the column has its narrow width, so
    // this condition must match the one above.
    _topModel->setNarrow(_lastFocus != BrowserColumn::Sources);
}

// A hidden widget keeps its last width, so the second column is reported as 0 unless it is
// visible.
QList<int> ListLevelsState::columnWidths() const
{
    return {_topColumn->width(), _firstColumn->width(), _secondColumn->isVisible() ? _secondColumn->width() : 0};
}

// The label keeps its old text after the list has replaced it, so the text counts only while the
// label is the page shown.
QString ListLevelsState::firstPlaceholderText() const
{
    return _firstStack->currentWidget() == _firstPlaceholderLabel ? _firstPlaceholderLabel->text() : QString();
}

QString ListLevelsState::secondMessage() const
{
    return _secondStack->currentWidget() == _secondMessageLabel ? _secondMessageLabel->text() : QString();
}

// Puts the middle of the row at the middle of the viewport. If the row extent were 40, row 10 in a
// viewport of 400 would give 400 - 200 + 20 = 220. Row 0 would give -180, which becomes 0, and
// rows near the end stop at the bar's maximum.
int ListLevelsState::centredOffset(qint64 row, int viewportHeight, int maxOffset)
{
    const qint64 offset = row * kRowExtent - viewportHeight / 2 + kRowExtent / 2;
    return static_cast<int>(std::clamp<qint64>(offset, 0, std::max(0, maxOffset)));
}

// Uses the viewport's present height and the bar's present maximum, so it should follow the
// rebuild and the layout.
void ListLevelsState::scrollFirstTo(qint64 row)
{
    if (row < 0)
        return;
    QScrollBar* bar = _firstView->verticalScrollBar();
    bar->setValue(centredOffset(row, _firstView->viewport()->height(), bar->maximum()));
}

void ListLevelsState::scrollSecondTo(qint64 row)
{
    if (row < 0)
        return;
    QScrollBar* bar = _secondView->verticalScrollBar();
    bar->setValue(centredOffset(row, _secondView->viewport()->height(), bar->maximum()));
}

// An index that no button carries leaves the scroll position unchanged.
void ListLevelsState::scrollTopTo(qint64 actionIndex)
{
    // The button's own row: headers and dividers lie between buttons, and the top rows are 50 px high.
    for (size_t i = 0; i < _topRows.size(); ++i) {
        if (_topRows[i].type == TopRow::Type::Button && _topRows[i].index == actionIndex) {
            QScrollBar* bar = _topView->verticalScrollBar();
            // With rows of 50 px and a viewport of 200, the button in row 6 gives 300 - 100 + 25 =
            // 225, which brings its centre to the middle.
            const qint64 offset =
                static_cast<qint64>(i) * kTopRowExtent - _topView->viewport()->height() / 2 + kTopRowExtent / 2;
            bar->setValue(static_cast<int>(std::clamp<qint64>(offset, 0, bar->maximum())));
            return;
        }
    }
}

// --- Channels of a category -----------------------------------------------------------------------------------

VisibleChannels ListLevelsState::visibleFor(const LookupEntry& entry)
{
    // Favorites are built anew on each call, because the cache is keyed by source and category and
    // does not notice a changed favorite.
    if (entry.isFavorites())
        return VisibleChannels::favorites(_globals);
    // The control character keeps the two parts apart. Without it, source "a" with id "bc" and
    // source "ab" with id "c" would share a key.
    const QString key = entry.source + u'\x1f' + entry.categoryId;
    if (const auto found = _visibleCache.constFind(key); found != _visibleCache.cend())
        return *found;
    VisibleChannels list = VisibleChannels::category(_globals, entry.source, entry.categoryId);
    _visibleCache.insert(key, list);
    return list;
}

// Writes the choice twice: as the current category, and as the last one of its source, which start
// reads when the browser opens again.
void ListLevelsState::storeCategory(const QString& source, const QString& id, const QString& name)
{
    _globals.currentProviderName = source;
    _globals.currentCategoryIndex = id;
    _globals.currentCategoryName = name;
    _globals.lastCategoryIdMap.insert(source, id);
    _globals.lastCategoryNameMap.insert(source, name);
}

// Remembers the channel row last used in a category, for at most kMaxSecondIndexCache categories.
// The one first added is dropped first, and updating an entry does not renew its place. With a
// limit of 3, adding categories 1, 2, 3 and then 4 drops 1 even if 1 was updated meanwhile.
void ListLevelsState::rememberSecondIndex(qint64 categoryRow, qint64 row)
{
    if (categoryRow == -1)
        return;
    // The order list gets a category only when it is new, so that the list and the map hold the
    // same keys.
    if (!_categorySecondIndexCache.contains(categoryRow)) {
        _secondIndexCacheOrder.append(categoryRow);
        while (_secondIndexCacheOrder.size() > kMaxSecondIndexCache)
            _categorySecondIndexCache.remove(_secondIndexCacheOrder.takeFirst());
    }
    _categorySecondIndexCache.insert(categoryRow, row);
}

void ListLevelsState::openFavorites(qint64 categoryRow)
{
    _secondListCategoryIndex = categoryRow;
    // An empty favorites list gets a hint on how to add one, and the current category in the
    // globals is left as it was.
    if (_globals.favorites.empty()) {
        showSecondMessage(
            QStringLiteral("You haven't added any favorites yet.\nPress the \u2605 button while "
                           "watching a channel to add it."));
        return;
    }
    _second = VisibleChannels::favorites(_globals);
    _secondMessageText = _second.empty() ? QStringLiteral("No channels found for this selection.") : QString();
    qint64 row = 0;
    const PlaybackState& record = _globals.playbackState;
    // Must be tested before storeCategory below, which sets the current category to Favorites and
    // would make the condition true on every visit. The playing channel is selected only if
    // Favorites was already current; otherwise the list starts at row 0.
    if (_globals.currentCategoryIndex == kFavorites && record.channelListIndex >= 0) {
        for (qint64 i = 0; i < _second.size(); ++i) {
            const XChannel* channel = _second.at(_globals, i);
            if (channel && channel->streamId == record.streamId) {
                row = i;
                break;
            }
        }
    }
    _secondIndex = row;
    storeCategory({}, kFavorites, QStringLiteral("Favorites"));
    rebuildSecond();
}

// Fills the channel column for a row of the category column and makes that category the current
// one. The order matters: the category is stored, its channels are fetched, the row is chosen, the
// message is set, and rebuildSecond then shows the result.
void ListLevelsState::handleSecondJump(qint64 categoryRow)
{
    const LookupEntry* entry = _first.entry(categoryRow);
    if (!entry)
        return;
    // A header has no channels of its own. The column is blanked and the current category stays
    // unchanged.
    if (entry->isHeader()) {
        _secondListCategoryIndex = categoryRow;
        showSecondMessage({});
        return;
    }
    if (entry->isFavorites()) {
        openFavorites(categoryRow);
        return;
    }
    const QString source = entry->source;
    const QString id = entry->categoryId;
    if (source.isEmpty() || id.isEmpty())
        return;
    const auto* cats = _globals.p.cats.find(source);
    const XCategory* category = cats ? cats->find(id) : nullptr;
    // A category missing from the catalogue is stored with an empty name, which
    // selectRememberedTvCategory takes as nothing remembered.
    storeCategory(source, id, category ? _globals.categoryName(*category) : QString());

    const auto* byCategory = _globals.p.chans.find(source);
    const std::vector<XChannel>* channels = byCategory ? byCategory->find(id) : nullptr;
    _second = visibleFor(*entry);
    qint64 row = 0;
    // The row to select is, in order, the one remembered for this category, the last played
    // channel if it belongs here, the row of the current stream, and otherwise 0.
    if (const auto cached = _categorySecondIndexCache.constFind(categoryRow);
        cached != _categorySecondIndexCache.cend()) {
        row = *cached;
    } else if (channels) {
        const PlaybackState& record = _globals.playbackState;
        // The recorded index counts rows within one category, so source and category must match.
        // The size check covers a list that has become shorter since.
        if (record.channelListIndex >= 0 && record.providerName == source && record.categoryIndex == id &&
            record.channelListIndex < _second.size()) {
            row = record.channelListIndex;
        } else if (_globals.currentStreamId != -1) {
            for (qint64 i = 0; i < _second.size(); ++i) {
                const XChannel* channel = _second.at(_globals, i);
                if (channel && channel->streamId == _globals.currentStreamId) {
                    row = i;
                    break;
                }
            }
        }
    }
    _secondIndex = row;
    _secondListCategoryIndex = categoryRow;
    // Tested from the widest cause to the narrowest, so the text names the first thing that is
    // missing. Clearing the text in the last branch is what lets rebuildSecond show the list.
    if (!byCategory)
        _secondMessageText = QStringLiteral("Provider not found");
    else if (!channels && !byCategory->find(id))
        _secondMessageText = QStringLiteral("Category not found");
    else if (_second.empty())
        _secondMessageText = QStringLiteral("No channels found for this selection.");
    else
        _secondMessageText.clear();
    rebuildSecond();
}

// --- Refresh and data wait ------------------------------------------------------------------------------------

void ListLevelsState::refreshDrawer()
{
    // Requests that arrive while a refresh is marked as running are dropped. The mark is lifted by
    // a timer, not at the end of the method, so bursts within kRefreshGuardMs become one refresh.
    if (_isRefreshing)
        return;
    _isRefreshing = true;
    // Must come before the rows are fetched: new channels do not change the cache key, and the old
    // rows would be returned.
    invalidateCaches();
    if (_plexView) {
        // The view options stay; only the top column follows the catalogue.
        rebuildTop();
        // This early return needs its own timer; without it the mark would stay set and block
        // later refreshes.
        _owner.clock().singleShot(kRefreshGuardMs, this, [this] { _isRefreshing = false; });
        return;
    }
    if (_currentListType == ListType::Movies || _currentListType == ListType::Series) {
        QString source = _selectedProvider;
        // With no source selected, the first enabled one supplies the rows.
        if (source.isEmpty()) {
            for (const auto& [name, provider] : _globals.pds) {
                if (provider.details.enabled) {
                    source = name;
                    break;
                }
            }
        }
        if (!source.isEmpty())
            setMovieSeriesRows(source);
    } else {
        const bool wasEmpty = _first.rows.empty();
        _first = prepareFirstListData();
        // Only a list that has just received its first rows gets a selection. An existing index is
        // kept so that a refresh does not move the user.
        if (wasEmpty && !_first.rows.empty() && _firstIndex == -1)
            _firstIndex = 0;
    }
    if (!_first.rows.empty())
        _firstPlaceholder.clear();
    rebuildTop();
    rebuildFirst();
    // Fetches the channels again for the selected category, which also picks up a changed message.
    if (_currentListType == ListType::Tv && _firstIndex >= 0)
        handleSecondJump(_firstIndex);
    else
        showSecondMessage({});
    applyLayout();
    _owner.clock().singleShot(kRefreshGuardMs, this, [this] { _isRefreshing = false; });
    subscribeLoadProgress();
}

void ListLevelsState::subscribeLoadProgress()
{
    BroadcastStream<LoadProgress>* progress = _owner.services().loadProgress;
    if (!progress)
        return;
    // Each refresh comes through here, so the earlier subscription is cancelled first and one
    // event is not handled twice.
    if (_progressSub)
        progress->cancel(_progressSub);
    _progressSub = progress->listen(this, [this](const LoadProgress& event) {
        const QString source = event.providerName;
        // An empty name or "all" means that the event concerns every source; events for a source
        // other than the current one are ignored.
        if (!(source == _globals.currentProviderName || source == u"all" || source.isEmpty()))
            return;
        // For VOD at 40 percent this gives "Loading VOD… 40%".
        _loadingStatusText = loadingLabel(event.dataType) + QStringLiteral("\u2026 %1%").arg(event.percent);
        // The status text is visible only while the column has neither rows nor a placeholder, so
        // other cases need no rebuild.
        if (_first.rows.empty() && _firstPlaceholder.isEmpty())
            rebuildFirst();
    });
}

// Chooses between a loading text and a text saying that there is nothing, and in the first case
// arranges for the end of the load to be noticed. It only sets the text; the caller rebuilds the
// column.
void ListLevelsState::showMovieSeriesPlaceholder(const QString& source)
{
    const BrowseServices& services = _owner.services();
    const bool loading = doesProviderSupportContentType(_globals, source, _currentListType) &&
                         services.catalogueLoading && services.catalogueLoading(source);
    if (loading) {
        _firstPlaceholder = _currentListType == ListType::Movies ? QStringLiteral("Loading movies...")
                                                                 : QStringLiteral("Loading series...");
        // The method can run again while a wait is in progress, and the id check keeps that to one
        // subscription.
        if (services.loadEnds && !_loadEndSub)
            _loadEndSub =
                services.loadEnds->listen(this, [this](const QString& ended) { settleMovieSeriesWait(ended); });
        return;
    }
    _firstPlaceholder = _currentListType == ListType::Movies   ? QStringLiteral("No movies available")
                        : _currentListType == ListType::Series ? QStringLiteral("No series available")
                                                               : QStringLiteral("No content available");
}

void ListLevelsState::settleMovieSeriesWait(const QString& source)
{
    // The wait is over once rows exist or the list type has changed. A late event must not replace
    // what is shown then.
    const bool waiting = (_currentListType == ListType::Movies || _currentListType == ListType::Series) &&
                         _first.rows.empty() && !_firstPlaceholder.isEmpty();
    if (!waiting || source != _selectedProvider)
        return;
    const BrowseServices& services = _owner.services();
    if (services.loadEnds)
        services.loadEnds->cancel(_loadEndSub);
    // Cleared before the placeholder is chosen again below, which subscribes anew only if this is
    // 0 and the source is still loading.
    _loadEndSub = 0;
    setMovieSeriesRows(source);
    if (_first.rows.empty()) {
        showMovieSeriesPlaceholder(source);
    } else {
        _firstPlaceholder.clear();
        _firstIndex = 0;
    }
    // The counts in the top column are cached and would otherwise still be those from before the
    // load.
    invalidateCaches();
    rebuildTop();
    rebuildFirst();
    applyLayout();
}

// One channel in one enabled source is enough. Empty categories and disabled sources do not count.
bool ListLevelsState::hasChannelData() const
{
    for (const auto& [name, provider] : _globals.pds) {
        if (!provider.details.enabled)
            continue;
        if (const auto* byCategory = _globals.p.chans.find(name)) {
            for (const auto& [id, list] : *byCategory) {
                if (!list.empty())
                    return true;
            }
        }
    }
    return false;
}

// If channels are already there, no subscription is made and refreshUiWithData has nothing to do.
// Otherwise the first update that brings channels ends the wait.
void ListLevelsState::setupDataWait()
{
    if (hasChannelData())
        return;
    const BrowseServices& services = _owner.services();
    // Queued because refreshUiWithData cancels these subscriptions, which should not happen while
    // a stream is still calling its listeners.
    auto onUpdate = [this](const QString&) {
        QMetaObject::invokeMethod(
            this, [this] { refreshUiWithData(); }, Qt::QueuedConnection);
    };
    if (services.channelUpdates)
        _channelSub = services.channelUpdates->listen(this, onUpdate);
    if (services.categoryUpdates)
        _categorySub = services.categoryUpdates->listen(this, onUpdate);
    // Covers data that arrived without an update being received: the check runs once, and only
    // matters if there is still nothing selected or no rows.
    _owner.clock().singleShot(kDataCheckMs, this, [this] {
        if (_firstIndex == -1 || _first.rows.empty())
            refreshUiWithData();
    });
}

void ListLevelsState::refreshUiWithData()
{
    // Two ids of 0 mean that the wait is over. Several queued updates therefore lead to one
    // refresh, as the first of them clears both ids below.
    if (!hasChannelData() || (_channelSub == 0 && _categorySub == 0))
        return;
    const BrowseServices& services = _owner.services();
    if (_channelSub && services.channelUpdates)
        services.channelUpdates->cancel(_channelSub);
    if (_categorySub && services.categoryUpdates)
        services.categoryUpdates->cancel(_categorySub);
    _channelSub = 0;
    _categorySub = 0;
    // The work is done in two delayed steps. The first finds the rows and the selection, the
    // second builds the columns.
    _owner.clock().singleShot(kDataDelayMs, this, [this] {
        invalidateCaches();
        qint64 row = -1;
        if (_currentListType == ListType::Tv) {
            _first = prepareFirstListData();
            // Only the first 20 rows are searched for the current category. If it lies at row 25,
            // row 0 is selected instead.
            const qint64 limit = std::min<qint64>(static_cast<qint64>(_first.rows.size()), 20);
            for (qint64 i = 0; i < limit && row < 0; ++i) {
                const LookupEntry* entry = _first.entry(i);
                if (entry && entry->source == _globals.currentProviderName &&
                    entry->categoryId == _globals.currentCategoryIndex)
                    row = i;
            }
            if (row < 0 && !_first.rows.empty())
                row = 0;
        } else {
            setMovieSeriesRows(_selectedProvider);
            row = _first.rows.empty() ? -1 : 0;
        }
        if (row != -1)
            _firstIndex = row;
        // With no rows there is nothing to build, and a rebuild that is already scheduled will use
        // the new rows too.
        if (row == -1 || _pendingRebuild)
            return;
        _pendingRebuild = true;
        // Copied now because handleSecondJump can change the current source, and the top column
        // should follow the one that was current when the rebuild was scheduled.
        const QString provider = _globals.currentProviderName;
        _owner.clock().singleShot(kDataDelayMs, this, [this, provider] {
            if (!_pendingRebuild)
                return;
            _firstPlaceholder.clear();
            rebuildFirst();
            if (_currentListType == ListType::Tv)
                handleSecondJump(_firstIndex);
            else
                showSecondMessage({});
            // Found again after the jump, since the buttons of the top column may have changed
            // with the new data. rebuildTop needs the index to mark its row.
            _topIndex = std::max<qint64>(0, findCorrectTopIndex(_globals, _currentListType, provider));
            rebuildTop();
            applyLayout();
            _pendingRebuild = false;
        });
    });
}

// --- Closing ----------------------------------------------------------------------------------------------------

void ListLevelsState::closeBrowser()
{
    // The position is saved first, while the rows and indices it reads are still in place.
    saveNavigationState();
    _repeat->stop();
    invalidateCaches();
    const BrowseServices& services = _owner.services();
    if (_channelSub && services.channelUpdates)
        services.channelUpdates->cancel(_channelSub);
    if (_categorySub && services.categoryUpdates)
        services.categoryUpdates->cancel(_categorySub);
    if (_epgSub && services.epgUpdates)
        services.epgUpdates->cancel(_epgSub);
    if (_progressSub && services.loadProgress)
        services.loadProgress->cancel(_progressSub);
    if (_loadEndSub && services.loadEnds)
        services.loadEnds->cancel(_loadEndSub);
    // Zero means no subscription, so closing a second time cancels nothing.
    _channelSub = _categorySub = _epgSub = _progressSub = _loadEndSub = 0;
    stopListeningToPlexRegistry();
    // Another state may have registered with the owner in the meantime, and it must not be removed
    // by this one.
    if (_owner.currentState() == this)
        _owner.setCurrentState(nullptr);
}

void ListLevelsState::saveNavigationState()
{
    // With no category or channel selected and the top column at its first button, there is no
    // position worth saving, and the earlier record is kept.
    if (!(_firstIndex >= 0 || _secondIndex >= 0 || _topIndex > 0))
        return;
    PlaybackState& record = _globals.playbackState;
    record.updateNavigationIndices(_globals, _topIndex, _firstIndex, _secondIndex);
    record.listType = _currentListType;
    // A Plex section's view options are no category of the catalogue.
    if (!_plexView && _firstIndex >= 0 && _firstIndex < static_cast<qint64>(_first.rows.size())) {
        const QString id = _first.rows[static_cast<size_t>(_firstIndex)].id;
        // A row without an id names no category, so the record keeps its previous one.
        if (!id.isEmpty()) {
            record.categoryIndex = id;
            const QString source = _globals.currentProviderName;
            const auto* cats = source.isEmpty() ? nullptr : _globals.p.cats.find(source);
            if (const XCategory* category = cats ? cats->find(id) : nullptr)
                record.categoryName = _globals.categoryName(*category);
        }
    }
    // An empty source, as after opening Favorites, leaves the recorded one in place.
    if (!_globals.currentProviderName.isEmpty())
        record.providerName = _globals.currentProviderName;
    // Comes last so that the stored record includes all the fields set above.
    record.saveToPrefs(_globals);
}

}  // namespace korvid::browse
