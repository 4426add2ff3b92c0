/*
 * Ties the search field, the filter bar and the results area to one SearchEngine. Text changes go
 * to the engine, its resultsChanged signal leads to showResults, and that picks one of three
 * pages: searching, rows or history. The selected index lives in the engine and serves both the
 * result rows and the history rows, so its meaning depends on whether there are rows. Key presses
 * of the three areas arrive in eventFilter and go on to one handler per area. Work that must wait
 * for a frame, or for the current event to end, goes through the clock with the screen as its
 * context.
 */
#include "app/search/search_list.h"

#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"
#include "app/search/filter_bar.h"
#include "app/search/plex_selection.h"
#include "app/search/plex_search.h"
#include "app/search/search_engine.h"
#include "app/search/search_history.h"
#include "app/search/search_history_view.h"
#include "app/search/search_looks.h"
#include "app/search/search_results_model.h"
#include "app/search/search_row_delegate.h"

#include "app/widgets/channel_logo.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/preferences.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace korvid::search {

namespace {

// About one frame at 60 frames a second (1000 / 60 is 16.7 ms).
constexpr int kNextFrameMs = 16;
constexpr int kInset = 8;
const QString kTag = QStringLiteral("[Search] ");

// The first row that is not a header, or -1.
int firstResultRow(const std::vector<XChannelSearch>& rows)
{
    // For a header followed by two channels this gives 1. With no rows, or headers only, it gives
    // -1, which resultsKey tests for separately.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].isHeader())
            return static_cast<int>(i);
    return -1;
}

}  // namespace

// The parameter is moved into _services here, so the body must read _services and not `services`,
// which is left empty-handed.
SearchList::SearchList(SearchScreenServices services, QWidget* parent) : QWidget(parent), _services(std::move(services))
{
    Globals& globals = *_services.globals;
    const glaze::Theme& theme = glaze::Theme::of(this);
    setObjectName(QStringLiteral("SearchScope"));
    // Qt no longer clears the background before painting, so paintEvent has to cover the whole
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Created before the filter buttons and the Plex set-up, because both ask the engine for its
    // state.
    _engine = new SearchEngine({globals, *_services.caches, _services.guide}, this);

    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("SearchTextFieldFocus"));
    _field->setPlaceholderText(QStringLiteral("Search..."));
    _field->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::LeadingPosition);
    theme.apply(_field, glaze::ThemeElement::TextField);
    _field->installEventFilter(this);

    _filterBar = new FilterBar(this);
    _filterBar->installEventFilter(this);
    connect(_filterBar, &FilterBar::toggled, this, &SearchList::toggleFilter);
    connect(_filterBar, &FilterBar::backPressed, this, &SearchList::closeScreen);
    buildFilterButtons();
    // Comes after the engine, the field and the filter bar exist, since plexSearchReady uses all
    // three.
    initializePlexSupport();

    _results = new QWidget(this);
    _results->setObjectName(QStringLiteral("SearchResultsFocus"));
    // The container takes the focus for all its pages. Its key presses then reach eventFilter
    // whichever page is showing.
    _results->setFocusPolicy(Qt::StrongFocus);
    _results->installEventFilter(this);
    _resultPages = new QStackedLayout(_results);

    _searchingPage = new QWidget(_results);
    auto* searching = new QVBoxLayout(_searchingPage);
    _searchingLabel = new QLabel(QStringLiteral("Searching..."), _searchingPage);
    _searchingLabel->setTextFormat(Qt::PlainText);
    theme.apply(_searchingLabel, glaze::ThemeElement::Caption);
    searching->addStretch();
    searching->addWidget(_searchingLabel, 0, Qt::AlignHCenter);
    searching->addStretch();
    _resultPages->addWidget(_searchingPage);

    _model = new SearchResultsModel(this);
    _resultList = new QListView(_results);
    _resultList->setModel(_model);
    // With the focus the list would handle the arrows itself and move its own current row, apart
    // from the engine's index.
    _resultList->setFocusPolicy(Qt::NoFocus);
    _resultList->setFrameShape(QFrame::NoFrame);
    _resultList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The highlight comes from highlightedRow through the delegate, so the view's own selection
    // must stay out of it.
    _resultList->setSelectionMode(QAbstractItemView::NoSelection);
    _resultList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _resultList->viewport()->setAutoFillBackground(false);
    // The delegate gets functions rather than values, so it can ask for the present time and
    // highlight whenever it needs them. The time is in whole seconds: 61500 ms becomes 61. The
    // lambdas hold references to the globals, which must outlive the list.
    _resultList->setItemDelegate(new SearchRowDelegate(
        *_resultList, [&clock = globals.clock()] { return clock.nowMs() / 1000; }, [this] { return highlightedRow(); },
        [window = &globals](const XChannel& channel) { return widgets::channelRowLogo(window->p, channel); }));
    connect(_resultList, &QListView::clicked, this, [this](const QModelIndex& index) {
        // The view reports clicks on headers too. Leaving here keeps such a click from storing the
        // field's text in the history.
        if (_model->row(index.row()).isHeader())
            return;
        addToSearchHistory();
        chooseRow(index.row());
    });
    _resultPages->addWidget(_resultList);

    _historyView = new SearchHistoryView([this] { return highlightedRow(); }, _results);
    connect(_historyView, &SearchHistoryView::termClicked, this, &SearchList::pickHistoryTerm);
    connect(_historyView, &SearchHistoryView::clearClicked, this, &SearchList::clearHistory);
    _resultPages->addWidget(_historyView);

    // Single-shot and restarted by each non-empty text change, so it fires only once the typing
    // has paused.
    _searchTimer = globals.clock().createTimer(this);
    _searchTimer->setSingleShot(true);
    connect(_searchTimer.get(), &glaze::Timer::timeout, this, [this] { _engine->startSearch(_searchTimerText); });
    // Connected after the pages and the model exist, because showResults uses them, and before the
    // first search below.
    connect(_engine, &SearchEngine::resultsChanged, this, &SearchList::showResults);
    connect(_field, &QLineEdit::textChanged, this, &SearchList::onTextChanged);

    // The history shows once the first (empty) search has run, as after any clearing of the field.
    _engine->debouncedSearch(QString());
    glaze::Preferences& prefs = globals.prefs();
    // Written each time a screen is built and read back for the log line below, next to the raw
    // stored history.
    prefs.setString(QStringLiteral("search_test"), QStringLiteral("test_value"));
    globals.logger().logD(kTag + QStringLiteral("Store check: search_test=%1, search_history=%2")
                                     .arg(prefs.getString(QStringLiteral("search_test")),
                                          prefs.getString(QString::fromUtf16(kSearchHistoryKey))));
    _searchHistory = readSearchHistory(prefs, globals.logger());
    _historyView->setTerms(_searchHistory);
    // Chooses the first page directly, without relying on a signal from the engine.
    showResults();
    // Straight into the field: a key typed meanwhile must land there, not on the screen around it.
    afterFrame([this] { focusField(); });
}

SearchList::~SearchList()
{
    // The engine is a child object, deleted by the base class only after this class's own members
    // are gone. Closing it here happens while the screen is still whole.
    _engine->close();
}

QSize SearchList::sizeHint() const
{
    // As wide as the window allows: the drawer host never makes a drawer wider than its page.
    return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
}

namespace {

// The set-up runs without the screen: a screen closed meanwhile lets the service go with the set-up.
QCoro::Task<> setUpPlexFor(QPointer<SearchList> screen, PlexSearchServices services, const Logger* log,
                           std::function<void(std::shared_ptr<const PlexSearchSetup>)> ready)
{
    // The services are held by value in the coroutine, so they last across the wait. `log` is a
    // plain pointer and must outlive the set-up. An empty result ends it without calling `ready`.
    std::optional<PlexSearchSetup> setup = co_await setUpPlexSearch(std::move(services), log);
    if (!setup)
        co_return;
    // The screen may have been destroyed during the wait, which makes the QPointer null. The test
    // must come before `ready`, because that function holds a raw pointer to the screen.
    if (!screen) {
        log->logD(kTag + QStringLiteral("Plex set-up ended after the screen closed"));
        co_return;
    }
    ready(std::make_shared<const PlexSearchSetup>(std::move(*setup)));
}

}  // namespace

void SearchList::initializePlexSupport()
{
    // The error handler captures only the logger, not the screen, since a failure can arrive after
    // the screen has closed.
    const Logger& log = _services.globals->logger();
    glaze::startGuarded(
        setUpPlexFor(this, _services.plex, &log,
                     [this](std::shared_ptr<const PlexSearchSetup> setup) { plexSearchReady(std::move(setup)); }),
        [&log](const QString& error, const std::exception_ptr&) {
            log.logW(QStringLiteral("[Plex Search] Initialization failed: %1").arg(error));
        });
}

void SearchList::plexSearchReady(std::shared_ptr<const PlexSearchSetup> setup)
{
    // Must come before the buttons are rebuilt: filterFlags adds "Plex" only when the engine says
    // it is available.
    _engine->enablePlexSearch(std::move(setup), _field->text());
    buildFilterButtons();
    // The new button takes index 3 and moves "Detailed" from 3 to 4 and "Future" from 4 to 5. An
    // index kept from before could point at another button, so it is dropped.
    _filterBar->setFocusIndex(-1);
}

QString SearchList::searchText() const
{
    return _field->text();
}

int SearchList::selectedIndex() const
{
    return _engine->selectedIndex();
}

void SearchList::setSelectedIndex(int index)
{
    // The delegates fetch the highlight by callback, so no model reports this change. Both lists
    // are repainted by hand, whichever one is showing.
    _engine->setSelectedIndex(index);
    _resultList->viewport()->update();
    _historyView->list()->viewport()->update();
}

int SearchList::highlightedRow() const
{
    // Without the focus nothing is highlighted, yet the engine keeps the index.
    return _results->hasFocus() ? selectedIndex() : -1;
}

bool SearchList::hasRows() const
{
    return !_engine->searchResults().empty();
}

bool SearchList::showsHistory() const
{
    return shownResultsPage() == _historyView;
}

QWidget* SearchList::shownResultsPage() const
{
    return _resultPages->currentWidget();
}

void SearchList::afterFrame(std::function<void()> fn)
{
    // Passing `this` as the context drops the call if the screen is gone by then, so callers may
    // capture `this`.
    _services.globals->clock().singleShot(kNextFrameMs, this, std::move(fn));
}

// --- Layout ---------------------------------------------------------------------------------------------------

void SearchList::resizeEvent(QResizeEvent*)
{
    // At a width of 1280 the field is 300 - 16 = 284 wide and the right side gets 980. At 200 the
    // column takes the full width and the right side gets 0, never a negative width.
    const int panelLeft = qMin(kFieldColumnWidth, width());
    _field->setGeometry(kInset, kInset, panelLeft - 2 * kInset, _field->sizeHint().height());
    const int barHeight = _filterBar->sizeHint().height();
    _filterBar->setGeometry(panelLeft, 0, width() - panelLeft, barHeight);
    _results->setGeometry(panelLeft, barHeight, width() - panelLeft, height() - barHeight);
}

void SearchList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const glaze::Theme& theme = glaze::Theme::of(this);
    painter.fillRect(rect(), theme.colours().background);
    // Must use the same split as resizeEvent, or the panel colour would not line up with the
    // widgets over it.
    const int panelLeft = qMin(kFieldColumnWidth, width());
    painter.fillRect(QRect(panelLeft, 0, width() - panelLeft, height()), searchPanelColour(theme));
}

// The pointers lead into the caller's `filters`, which must outlive the returned list. The
// position in the list is also the button's index, so toggleFilter and buildFilterButtons must
// both take their order from here.
std::vector<std::pair<QString, bool*>> SearchList::filterFlags(SearchFilters& filters) const
{
    std::vector<std::pair<QString, bool*>> flags{{QStringLiteral("Live TV"), &filters.showLiveTv},
                                                 {QStringLiteral("Movies"), &filters.showMovies},
                                                 {QStringLiteral("Series"), &filters.showSeries}};
    if (_engine->plexSearchAvailable())
        flags.emplace_back(QStringLiteral("Plex"), &filters.showPlex);
    flags.emplace_back(QStringLiteral("Detailed"), &filters.detailedSearch);
    flags.emplace_back(QStringLiteral("Future"), &filters.searchFutureEpg);
    return flags;
}

void SearchList::buildFilterButtons()
{
    // The buttons receive copies of the flags, so this has to run again after each change of a
    // filter.
    SearchFilters filters = _engine->filters();
    std::vector<FilterBar::Button> buttons;
    for (const auto& [label, flag] : filterFlags(filters))
        buttons.push_back({label, *flag});
    _filterBar->setButtons(std::move(buttons));
}

void SearchList::showResults()
{
    // The model is filled before the page is chosen. While a search runs, rows already there stay
    // on show, and "Searching..." appears only without rows. When idle without rows, "ab" shows an
    // empty list, but "a" or an empty field shows the history page.
    _model->setRows(_engine->searchResults());
    QWidget* page = _historyView;
    if (_engine->isSearching() && !hasRows())
        page = _searchingPage;
    else if (hasRows() || _field->text().size() >= 2)
        page = _resultList;
    _resultPages->setCurrentWidget(page);
    if (page == _resultList)
        scrollListIfNecessary();
    // Searches overlap and a stale one can finish last: this line says which query's rows the list now shows.
    if (!_engine->isSearching())
        _services.globals->logger().logD(kTag + QStringLiteral("Showing %1 rows for '%2'")
                                                    .arg(_engine->searchResults().size())
                                                    .arg(_engine->lastSearchQuery()));
}

// --- Text -----------------------------------------------------------------------------------------------------

void SearchList::onTextChanged(const QString& text)
{
    // Each change goes to the engine's own debounce first, an empty text included. A text that is
    // not empty is searched a second time by the timer below.
    _engine->debouncedSearch(text);
    if (text.isEmpty()) {
        // Rows of an earlier text must not come back into an empty field.
        _searchTimer->stop();
        _engine->clearRows();
        return;
    }
    // The timer reads this when it fires. Keys at 0, 200 and 400 ms restart it each time and lead
    // to one startSearch at 900 ms, with the last text.
    _searchTimerText = text;
    _searchTimer->start(kSecondSearchMs);
}

void SearchList::setSearchText(const QString& text)
{
    const QString current = _field->text();
    if (current == text)
        return;
    // If "ne" came from outside and the user typed "w", the field holds "new". A new outside text
    // "net" then gives "netw". If the field no longer begins with the earlier outside text, what
    // it holds is replaced.
    const QString typedSince =
        !_outsideText.isNull() && current.startsWith(_outsideText) ? current.mid(_outsideText.size()) : QString();
    // Kept without the typed part, so that the next call can split that part off again: "nets"
    // would turn "netw" into "netsw".
    _outsideText = text;
    _field->setText(text + typedSince);
    _field->setCursorPosition(static_cast<int>(_field->text().size()));
}

void SearchList::requestSearchInputFocus()
{
    // A request made while the screen is hidden is dropped, not kept for later.
    if (!isVisible()) {
        _services.globals->logger().logW(kTag + QStringLiteral("requestSearchInputFocus: screen not shown"));
        return;
    }
    afterFrame([this] { focusField(); });
}

void SearchList::focusField()
{
    // Asked again because the screen can be hidden during the frame between request and call.
    if (!isVisible())
        return;
    // This focus reason does not select the text, as Tab would, so the next key adds to the text
    // instead of replacing it.
    _field->setFocus(Qt::OtherFocusReason);
    _field->setCursorPosition(static_cast<int>(_field->text().size()));
}

// --- Filters --------------------------------------------------------------------------------------------------

void SearchList::toggleFilter(int index)
{
    SearchFilters filters = _engine->filters();
    const std::vector<std::pair<QString, bool*>> flags = filterFlags(filters);
    // The index comes from a signal or from the key position, so it is checked against the flags
    // that exist now.
    if (index < 0 || index >= static_cast<int>(flags.size()))
        return;
    // Flips the flag in the local copy `filters`. The engine learns of it only through
    // changeFilters, and the buttons through the rebuild after that.
    bool* const flag = flags[static_cast<std::size_t>(index)].second;
    *flag = !*flag;
    _engine->changeFilters(filters, _field->text());
    buildFilterButtons();
}

// --- Keys -----------------------------------------------------------------------------------------------------

bool SearchList::eventFilter(QObject* watched, QEvent* event)
{
    // Once the field loses the focus, later text no longer counts as typed on after the outside
    // text. The event itself still goes on to the field.
    if (watched == _field && event->type() == QEvent::FocusOut)
        _outsideText = QString();
    // The highlight depends on this focus, so both lists are repainted when it comes or goes.
    if (watched == _results && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        _resultList->viewport()->update();
        _historyView->list()->viewport()->update();
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    // A held key skips fieldKey and goes to the line edit, so holding Right moves the cursor and
    // does not leave the field.
    if (watched == _field)
        return (!key->isAutoRepeat() && fieldKey(key->key())) || QWidget::eventFilter(watched, event);
    if (watched != _filterBar && watched != _results)
        return QWidget::eventFilter(watched, event);
    // The arrows repeat while held; Return and Back act once per press.
    const bool back = glaze::isBackKey(*key, static_cast<QWidget*>(watched));
    if (key->isAutoRepeat() && (back || glaze::isActivateKey(key->key())))
        return true;
    if (back) {
        closeScreen();
        return true;
    }
    // Returning true ends the key here. Keys the handlers don't know go on to the widget.
    return (watched == _filterBar ? filterKey(key->key()) : resultsKey(key->key())) ||
           QWidget::eventFilter(watched, event);
}

bool SearchList::fieldKey(int key)
{
    // Leaves the field wherever the cursor stands in the text.
    if (key == Qt::Key_Right) {
        _filterBar->setFocusIndex(0);
        _filterBar->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (key != Qt::Key_Down)
        return false;
    if (hasRows()) {
        enterResults();
        return true;
    }
    // Without rows, Down leads to the history only from an empty field, where index 0 is the
    // newest term. With "a" typed and no rows, the key stays with the line edit.
    if (!_searchHistory.isEmpty() && _field->text().isEmpty()) {
        _results->setFocus(Qt::OtherFocusReason);
        setSelectedIndex(0);
        return true;
    }
    return false;
}

bool SearchList::filterKey(int key)
{
    // Positions 0 to buttons - 1 are the filters, position `buttons` is Back, and -1 means none.
    // With five filters Back is 5, and Right stops there.
    const int position = _filterBar->focusIndex();
    const int buttons = _filterBar->buttonCount();
    if (key == Qt::Key_Left) {
        if (position > 0) {
            _filterBar->setFocusIndex(position - 1);
        } else {
            _filterBar->setFocusIndex(-1);
            focusField();
        }
        return true;
    }
    if (key == Qt::Key_Right) {
        if (position < buttons)
            _filterBar->setFocusIndex(position + 1);
        return true;
    }
    if (key == Qt::Key_Down) {
        // Nothing below can be entered: no rows, and no terms or a text in the field. The key is
        // still consumed, so the focus stays put.
        if (!hasRows() && (_searchHistory.isEmpty() || !_field->text().isEmpty()))
            return true;
        _filterBar->setFocusIndex(-1);
        enterResults();
        return true;
    }
    if (glaze::isActivateKey(key)) {
        if (position >= 0 && position < buttons)
            toggleFilter(position);
        else if (position == buttons)
            closeScreen();
        return true;
    }
    return false;
}

bool SearchList::resultsKey(int key)
{
    if (key == Qt::Key_Left) {
        focusField();
        return true;
    }
    if (!hasRows())
        return historyKey(key);
    const std::vector<XChannelSearch>& rows = _engine->searchResults();
    const int count = static_cast<int>(rows.size());
    const int selected = selectedIndex();
    // Moves to the next row that is not a header, or stays put if there is none. With header, A,
    // B, header, C, Down from 2 gives 4, and Down from 4 stays at 4.
    const auto step = [&](int direction) {
        for (int i = selected + direction; i >= 0 && i < count; i += direction)
            if (!rows[static_cast<std::size_t>(i)].isHeader())
                return i;
        return selected;
    };
    if (key == Qt::Key_Up) {
        // Up from the first result leaves for the filter row. With headers only, the key is
        // consumed and nothing moves.
        if (selected == firstResultRow(rows) || firstResultRow(rows) < 0) {
            if (firstResultRow(rows) >= 0)
                enterFilterRowFromBelow();
            return true;
        }
        setSelectedIndex(step(-1));
        afterFrame([this] { scrollListIfNecessary(); });
        return true;
    }
    if (key == Qt::Key_Down) {
        setSelectedIndex(step(1));
        afterFrame([this] { scrollListIfNecessary(); });
        return true;
    }
    if (glaze::isActivateKey(key)) {
        // The index is kept apart from the rows and can lie outside them, so it is checked before
        // use.
        if (selected >= 0 && selected < count) {
            addToSearchHistory();
            chooseRow(selected);
        }
        return true;
    }
    return false;
}

// The results area's keys while it shows the history (or nothing: one character in the field).
bool SearchList::historyKey(int key)
{
    const bool fieldEmpty = _field->text().isEmpty();
    // History rows count from the newest, but the stored list is oldest first. With 3 terms, row 0
    // is entry 3 - 1 - 0 = 2, row 2 is entry 0, and row 3 is the clear row.
    const int terms = static_cast<int>(_searchHistory.size());
    const int selected = selectedIndex();
    if (key == Qt::Key_Up) {
        // From the newest term, Up goes on to the filter row, as it does from an empty result
        // list. With one character in the field the key is consumed without effect.
        if (fieldEmpty && terms > 0 && selected > 0)
            setSelectedIndex(selected - 1);
        else if (_field->text().size() >= 2 || (fieldEmpty && terms > 0))
            enterFilterRowFromBelow();
        return true;
    }
    if (key == Qt::Key_Down) {
        // The limit is `terms`, not terms - 1, so that the clear row can be reached.
        if (fieldEmpty && terms > 0 && selected < terms)
            setSelectedIndex(selected + 1);
        return true;
    }
    if (glaze::isActivateKey(key)) {
        if (!fieldEmpty || terms == 0)
            return true;
        if (selected == terms)
            clearHistory();
        else if (selected >= 0 && selected < terms)
            pickHistoryTerm(_searchHistory[terms - 1 - selected]);
        return true;
    }
    return false;
}

void SearchList::enterResults()
{
    _results->setFocus(Qt::OtherFocusReason);
    const std::vector<XChannelSearch>& rows = _engine->searchResults();
    // Skips a leading header. When there are no rows the history is being entered, and 0 is its
    // newest term.
    setSelectedIndex(rows.size() >= 2 && rows.front().isHeader() ? 1 : 0);
    afterFrame([this] { scrollListIfNecessary(); });
}

void SearchList::enterFilterRowFromBelow()
{
    // Lands on index 1, "Movies", when there are at least two buttons. One button would give 0 and
    // none -1.
    _filterBar->setFocusIndex(_filterBar->buttonCount() >= 2 ? 1 : _filterBar->buttonCount() - 1);
    _filterBar->setFocus(Qt::OtherFocusReason);
}

void SearchList::scrollListIfNecessary()
{
    const int selected = selectedIndex();
    // When the model is empty the index may count history rows; the row count test keeps it away
    // from the result list.
    if (!isVisible() || selected < 0 || selected >= _model->rowCount())
        return;
    _resultList->scrollTo(_model->index(selected), QAbstractItemView::EnsureVisible);
}

// --- Choosing -------------------------------------------------------------------------------------------------

void SearchList::addToSearchHistory()
{
    Globals& globals = *_services.globals;
    // The returned list replaces the member and then goes to the view. Both must hold the same
    // terms, because historyKey turns a row number into an entry of the member.
    _searchHistory = addSearchTerm(globals.prefs(), globals.logger(), _field->text());
    _historyView->setTerms(_searchHistory);
}

void SearchList::chooseRow(int index)
{
    if (index < 0 || index >= _model->rowCount())
        return;
    // A copy, because the deferred call below uses the row after this method has returned, when a
    // new search may have replaced the model's rows.
    const XChannelSearch row = _model->row(index);
    if (row.isHeader())
        return;
    if (row.kind == SearchRowKind::plex) {
        glaze::startGuarded(handlePlexSelection(this, row, _services.playPlex, &_services.globals->logger()), {});
        return;
    }
    if (row.channel) {
        if (_services.closeLeftDrawer)
            _services.closeLeftDrawer();
        if (_services.launchVideo)
            _services.launchVideo(ExtendedChannelInfo{*row.channel, row.providerName, row.category});
        return;
    }
    // Movies and series need their source to be present still. Channel rows have returned above,
    // without this lookup.
    if (!_services.globals->pds.find(row.providerName)) {
        util::showToastShort(_services.globals->logger(), QStringLiteral("Source not found"));
        return;
    }
    // Opened after the key or click is handled, and only while the screen is still there.
    _services.globals->clock().singleShot(0, this, [this, row] {
        if (row.stream && _services.openStreamDetails)
            _services.openStreamDetails(row.providerName, *row.stream);
        else if (row.seriesInfo && _services.openSeriesDetails)
            _services.openSeriesDetails(row.providerName, *row.seriesInfo);
    });
}

void SearchList::pickHistoryTerm(const QString& term)
{
    // Blocks textChanged until the method ends. Otherwise setText would start the debounce and the
    // timer on top of the direct search below.
    const QSignalBlocker quiet(_field);
    _field->setText(term);
    _field->setCursorPosition(static_cast<int>(term.size()));
    // A search still pending for an earlier text would otherwise start after this one.
    _searchTimer->stop();
    _engine->startSearch(term);
    _results->setFocus(Qt::OtherFocusReason);
    afterFrame([this] { setSelectedIndex(0); });
}

void SearchList::clearHistory()
{
    clearSearchHistory(_services.globals->prefs());
    _searchHistory.clear();
    _historyView->setTerms(_searchHistory);
    // The clear row had index 3 with three terms and no longer exists, so the selection goes back
    // to the start.
    setSelectedIndex(0);
}

void SearchList::closeScreen()
{
    if (_services.closeEndDrawer)
        _services.closeEndDrawer();
}

}  // namespace korvid::search
