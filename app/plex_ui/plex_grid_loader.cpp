/*
 * Loads a section's items page by page into a model and shows them in a grid. The first show, the
 * grid's request for more and Retry all go through startLoad to loadItems, which asks for the page
 * after the items already held and appends it. The item count, _isLoading and _errorText together
 * decide in updateView which of four views is shown, while _hasMore tells the model whether
 * another page can follow. An error replaces the grid only when there are no items to show.
 */
#include "app/plex_ui/plex_grid_loader.h"

#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_ui/plex_grid_model.h"
#include "app/plex_ui/plex_grid_view.h"
#include "app/plex_ui/plex_item_details.h"
#include "app/plex_ui/plex_screen_parts.h"
#include "app/plex_ui/time_limit.h"
#include "glaze/guarded_task.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace korvid::plex_ui {

namespace {

// One page, the service held until the request ends: a page given up on by the time limit may still be running.
// The page's own request limit lies just past the grid's, so that the grid's time-out is the one the user reads.
QCoro::Task<plex::PlexItemsPage> fetchPage(std::shared_ptr<plex::PlexService> service, const Logger& logger,
                                           plex::PlexServer server, QString sectionKey, int start,
                                           plex::QueryPairs filters)
{
    // The client, configuration and directory are locals of the coroutine, so they last until the
    // awaited request has ended.
    const plex::PlexHttpClient http = service->httpClient().withTimeout(PlexGridContentLoader::kPageLimitMs + 1000);
    const plex::PlexClientConfig config;
    const plex::PlexDirectoryClient directory(http, config, logger);
    auto fetching = directory.listItems(std::move(server), std::move(sectionKey), PlexGridContentLoader::kPageSize,
                                        start, std::move(filters));
    co_return co_await std::move(fetching);
}

// Pairs a=1 and b=2 give "{a=1, b=2}"; no filters give "{}".
QString describeFilters(const plex::QueryPairs& filters)
{
    QStringList pairs;
    for (const auto& [key, value] : filters)
        pairs << key + u'=' + value;
    return u'{' + pairs.join(QStringLiteral(", ")) + u'}';
}

}  // namespace

PlexGridContentLoader::PlexGridContentLoader(PlexUiServices services, PlexSectionSource source, PlexSortType sortType,
                                             std::optional<QString> genreKey, QWidget* parent)
    : QWidget(parent),
      _services(std::move(services)),
      _source(std::move(source)),
      _sortType(sortType),
      _genreKey(std::move(genreKey)),
      _model(new PlexGridModel(this))
{
    setObjectName(QStringLiteral("PlexGridContentLoader"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _views = new QStackedWidget(this);
    column->addWidget(_views);

    ErrorView error = errorView(QStringLiteral("Failed to Load Content"), this, [this] { retry(); });
    _errorView = error.view;
    _errorLabel = error.text;
    _loadingView = messageView(QString(), QStringLiteral("Loading %1...").arg(_source.sectionTitle), this);
    _emptyView = messageView(QStringLiteral("🎞"), QStringLiteral("No content available"), this);
    _emptyView->setObjectName(QStringLiteral("PlexGridEmpty"));
    // The grid works on the model made in the initializer list, so both it and the loader see the
    // same items.
    _grid = new PlexGridView(*_model, *_services.clock, _source.service->readToken(), this);
    _grid->onLoadMore = [this] {
        startLoad();
    };
    _grid->onSelect = [this](const plex::PlexItem& item) {
        glaze::startGuarded(openPlexItemDetails(this, _services, _source.service, _source.server, item,
                                                _source.providerName, _source.sectionTitle),
                            {});
    };
    for (QWidget* view : {_errorView, _loadingView, _emptyView, static_cast<QWidget*>(_grid)})
        _views->addWidget(view);
    // The stack starts on the error view, added first. With the loading flag set and no items,
    // this call switches it to the loading view before anything has been requested.
    updateView();
}

PlexGridContentLoader::~PlexGridContentLoader() = default;

QString PlexGridContentLoader::shownView() const
{
    QWidget* shown = _views->currentWidget();
    return shown == _errorView     ? QStringLiteral("error")
           : shown == _loadingView ? QStringLiteral("loading")
           : shown == _emptyView   ? QStringLiteral("empty")
                                   : QStringLiteral("grid");
}

void PlexGridContentLoader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    // Loading starts once; showing the loader again keeps the items and the position in the grid.
    _started = true;
    updateView();
    startLoad();
}

void PlexGridContentLoader::log(const QString& line) const
{
    if (_services.logger)
        _services.logger->logD(line);
}

void PlexGridContentLoader::startLoad()
{
    glaze::startGuarded(loadItems(), {});
}

void PlexGridContentLoader::retry()
{
    // Emptying the model sends the next request back to offset 0 and also lets it past the check
    // at the top of loadItems, which stops a load only when items are present.
    _model->clear();
    _hasMore = false;
    _errorText.reset();
    startLoad();
}

QCoro::Task<> PlexGridContentLoader::loadItems()
{
    // One load at a time adds to the list; the first runs although the loading flag starts set.
    if (_isLoading && !_model->items().empty())
        co_return;
    _isLoading = true;
    _errorText.reset();
    _model->setMore(_hasMore, true);
    updateView();
    // The offset is the number of items held, so with 50 items the next page starts at 50. A
    // failed page adds nothing, and the next attempt asks for the same offset again.
    const int offset = static_cast<int>(_model->items().size());
    const plex::QueryPairs filters = buildFilters(_sortType, _genreKey);
    log(QStringLiteral("=== PlexGridContentLoader: Loading items ==="));
    log(QStringLiteral("Server: ") + _source.server.name);
    if (const std::optional<QUrl> address = _source.server.bestUri())
        log(QStringLiteral("Connection: ") + address->toString());
    log(QStringLiteral("Section ID: ") + _source.sectionKey);
    log(QStringLiteral("Offset: %1, Page Size: %2").arg(offset).arg(kPageSize));
    log(QStringLiteral("Sort: ") + sortTypeText(_sortType));
    log(QStringLiteral("Filters: ") + describeFilters(filters));
    log(QStringLiteral("Calling fetchSectionItems..."));
    // The loader can be destroyed during the wait, for instance when its page is closed, so self
    // is checked before any member is used again.
    const QPointer<PlexGridContentLoader> self(this);
    std::optional<plex::PlexItemsPage> page;
    std::exception_ptr failure;
    try {
        // The server, key and filters are handed over by value, so the request does not depend on
        // this loader still existing.
        page = co_await withTimeLimit(
            *_services.clock,
            fetchPage(_source.service, *_services.logger, _source.server, _source.sectionKey, offset, filters),
            kPageLimitMs, QStringLiteral("Request timed out after 30 seconds"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _isLoading = false;
    if (failure) {
        // _hasMore keeps its value from before the failure, so a failed later page can be asked
        // for again from the grid.
        _errorText = glaze::describeException(failure);
        log(QStringLiteral("ERROR loading Plex items: ") + *_errorText);
    } else {
        log(QStringLiteral("Received %1 items (total: %2)").arg(page->items.size()).arg(page->totalSize));
        // Must be read before the append, which is what makes the list non-empty.
        const bool first = _model->items().empty();
        _model->append(std::move(page->items));
        // Compares all the items held, not just this page, with the server's total: 50 of 120
        // means more to come, 120 of 120 means the end. The cast keeps the comparison signed.
        _hasMore = static_cast<qint64>(_model->items().size()) < page->totalSize;
        log(QStringLiteral("Successfully loaded items. Total in list: %1").arg(_model->items().size()));
        // Only the first page sets the current tile; doing so on later pages would throw the user
        // back to the top while scrolling.
        if (first && !_model->items().empty())
            _grid->setCurrentRow(0);
    }
    updateView();
    _model->setMore(_hasMore, false);
}

void PlexGridContentLoader::updateView()
{
    const bool empty = _model->items().empty();
    QWidget* shown = _grid;
    // Both the error and the loading view need an empty list, so fetching or failing a later page
    // leaves the loaded tiles on screen.
    if (_errorText && empty) {
        _errorLabel->setText(_services.logger ? _services.logger->mask(*_errorText) : *_errorText);
        shown = _errorView;
    } else if (_isLoading && empty) {
        shown = _loadingView;
    } else if (empty) {
        shown = _emptyView;
    }
    // Focus moves only when the view changes. A further page arriving in a grid already shown
    // therefore leaves the focus where it is.
    if (_views->currentWidget() == shown)
        return;
    _views->setCurrentWidget(shown);
    // The shown view takes the keys: the grid its tiles, the error view its "Retry"; the others leave them here, so
    // the back key reaches the screen.
    if (!isVisible())
        return;
    if (shown == _grid)
        _grid->setFocus(Qt::OtherFocusReason);
    else if (auto* retry = shown->findChild<QPushButton*>())
        retry->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

}  // namespace korvid::plex_ui
