/*
 * Shows one series: facts and pictures on top, then expandable seasons with their episodes, driven
 * by keys or mouse. The constructor builds the widgets, reads the watch history and starts
 * asyncGetMoreData(), which fills _model from the cache or the source and ends in
 * updateUIWithDetails() or handleFetchError(). Keys go through SeriesNavigation to a new
 * selection, and activate() acts on it: play, play in place, or flip the watched mark. _model is
 * the shared state, so a change to it has to be followed by a rebuild or restyle of the list. The
 * loading and launching coroutines watch _lifetime and stop once the page is popped.
 */
#include "app/details/series_details.h"

#include "app/caches/json_metadata_cache.h"
#include "app/catalogue/series_cache.h"
#include "app/details/detail_parsing.h"
#include "app/details/launch_handover.h"
#include "app/details/page_parts.h"
#include "app/details/resume_dialog.h"
#include "app/foundation/globals.h"
#include "app/foundation/util/toast.h"
#include "app/foundation/watch_history.h"
#include "app/widgets/cached_network_image.h"
#include "app/widgets/get_cached_image.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/small_app_bar_header.h"
#include "app/widgets/page_symbols.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/route_aware.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <stdexcept>

namespace korvid::details {

namespace {

constexpr int kPosterWidth = 120;
constexpr int kPosterHeight = 180;
constexpr int kBackdropHeight = 180;
constexpr double kScrollFraction = 0.3;

QString orNa(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("N/A") : text;
}

// What stands in for a backdrop that does not load: a dark grey box.
QWidget* darkBox()
{
    auto* box = new QWidget();
    // Its own role: inside the list's viewport a widget would fill with the viewport's Base.
    box->setBackgroundRole(QPalette::Window);
    box->setAutoFillBackground(true);
    QPalette grey = box->palette();
    grey.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    box->setPalette(grey);
    return box;
}

// A failure of one attempt, with the text the page shows after the last one.
std::runtime_error attemptError(const QString& message)
{
    // toStdString() writes UTF-8 and the catch in asyncGetMoreData() reads UTF-8 back, so names
    // with accents survive the trip through the exception.
    return std::runtime_error(message.toStdString());
}

}  // namespace

SeriesDetails::SeriesDetails(DetailsServices services, XSeriesInfo series, QString providerName, QWidget* parent)
    : QWidget(parent),
      _services(std::move(services)),
      _series(std::move(series)),
      _providerName(std::move(providerName))
{
    QVBoxLayout* page = nullptr;
    _route = setUpDetailPage(this, QStringLiteral("SeriesDetailsPage"), &page);
    // A popped page is closed: what it started ends without touching it, even before the page is deleted.
    connect(_route, &glaze::RouteAware::didPop, this, [this] {
        _lifetime.end();
        stopRepeat();
    });
    _repeatTimer = _services.clock.createTimer(this);
    // The first timeout only ends the hold delay: it makes the timer periodic and moves nothing. A
    // held arrow therefore gives one step at the press, then a pause of kRepeatDelayMs plus one
    // kRepeatIntervalMs, then one step per interval.
    connect(_repeatTimer.get(), &glaze::Timer::timeout, this, [this] {
        if (!_repeating) {
            _repeating = true;
            _repeatTimer->setSingleShot(false);
            _repeatTimer->start(kRepeatIntervalMs);
            return;
        }
        if (_repeatKey == Qt::Key_Down || _repeatKey == Qt::Key_Up)
            moveUpDown(_repeatKey == Qt::Key_Down ? 1 : -1);
    });

    // The navigator is looked up at the click, since a page under construction may not have one
    // yet.
    page->addWidget(new widgets::SmallAppBarHeader(
        widgets::pageSymbolIcon(widgets::PageSymbol::Television),
        [this] {
            if (glaze::Navigator* navigator = glaze::Navigator::of(this))
                navigator->pop();
        },
        _series.name, {}, this));
    _list = new EpisodeList(_model, this);
    // buildTop() must run before the load starts, because showStatus() writes to the _status label
    // and the _retry button it creates.
    _list->setTopWidget(buildTop());
    page->addWidget(_list, 1);
    connect(_list, &EpisodeList::seasonClicked, this,
            [this](int position) { toggleSeason(navigation().seasonKeyAt(position)); });
    connect(_list, &EpisodeList::episodeClicked, this, [this](int index, FocusedElement element) {
        select({element, index, _model.selection.seasonIndex});
        activate(index, element, false);
    });

    // The history comes first: the load uses it to choose the expanded seasons and the episode to
    // focus, and a cached series can arrive quickly.
    loadWatchHistory();
    glaze::startGuarded(asyncGetMoreData(), {});
}

SeriesDetails::~SeriesDetails() = default;

// Builds the head that scrolls with the list. The picture slots get their fixed sizes here but
// stay empty until showEvent(), so the layout does not jump when the pictures arrive. The backdrop
// slot is made only if the series has a backdrop.
QWidget* SeriesDetails::buildTop()
{
    _top = new QWidget(this);
    auto* column = new QVBoxLayout(_top);
    column->setContentsMargins(0, 0, 0, 8);
    if (!_series.backdropPath.isEmpty()) {
        _backdropSlot = new QWidget(_top);
        _backdropSlot->setFixedHeight(kBackdropHeight);
        new QVBoxLayout(_backdropSlot);
        _backdropSlot->layout()->setContentsMargins(0, 0, 0, 0);
        column->addWidget(_backdropSlot);
    }
    auto* inner = new QVBoxLayout();
    inner->setContentsMargins(16, 16, 16, 0);
    auto* row = new QHBoxLayout();
    _posterSlot = new QWidget(_top);
    _posterSlot->setFixedSize(kPosterWidth, kPosterHeight);
    new QVBoxLayout(_posterSlot);
    _posterSlot->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_posterSlot, 0, Qt::AlignTop);
    auto* facts = new QVBoxLayout();
    facts->addWidget(widgets::plainLabel(_series.name, _top, {.pixelSize = 22, .bold = true}));
    facts->addWidget(
        widgets::plainLabel(QStringLiteral("Rating: ") + ratingText(_series.rating), _top, {.pixelSize = 15}));
    facts->addWidget(widgets::plainLabel(QStringLiteral("Genre: ") + orNa(_series.genre), _top, {.pixelSize = 15}));
    facts->addWidget(
        widgets::plainLabel(QStringLiteral("Released: ") + orNa(_series.releaseDate), _top, {.pixelSize = 15}));
    facts->addStretch(1);
    row->addLayout(facts, 1);
    inner->addLayout(row);
    inner->addWidget(widgets::plainLabel(QStringLiteral("Plot:"), _top, {.pixelSize = 16, .bold = true}));
    inner->addWidget(widgets::plainLabel(_series.plot.isEmpty() ? QStringLiteral("No plot available.") : _series.plot,
                                         _top, {.pixelSize = 15}));
    inner->addWidget(widgets::plainLabel(QStringLiteral("Cast: ") + orNa(_series.cast), _top, {.pixelSize = 15}));
    inner->addWidget(
        widgets::plainLabel(QStringLiteral("Director: ") + orNa(_series.director), _top, {.pixelSize = 15}));
    _status = widgets::plainLabel(QString(), _top, {.pixelSize = 16});
    _status->setObjectName(QStringLiteral("EpisodesStatus"));
    _status->setAlignment(Qt::AlignCenter);
    inner->addWidget(_status);
    _retry = new QPushButton(QStringLiteral("Retry"), _top);
    _retry->setObjectName(QStringLiteral("RetryButton"));
    _retry->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    connect(_retry, &QPushButton::clicked, this, [this] {
        _services.globals.logger().logI(QStringLiteral("SeriesDetails: User requested retry"));
        glaze::startGuarded(asyncGetMoreData(), {});
    });
    inner->addWidget(_retry, 0, Qt::AlignHCenter);
    column->addLayout(inner);
    return _top;
}

void SeriesDetails::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A filled poster slot means an earlier show already did this, so showing the page again
    // neither adds the pictures twice nor takes the focus.
    if (!_posterSlot->layout()->isEmpty())
        return;
    // The pictures need the window's image loader, which the page reaches only once it is in the window.
    _posterSlot->layout()->addWidget(widgets::wrappedCachedNetworkImageWithDefault(
        this, [] { return new widgets::MovieIcon(kPosterWidth, kPosterHeight); }, _series.cover, kPosterHeight,
        kPosterWidth));
    // The slot exists only when backdropPath was not empty, which is what makes first() valid.
    if (_backdropSlot)
        _backdropSlot->layout()->addWidget(widgets::wrappedCachedNetworkImageWithDefault(
            this, [] { return darkBox(); }, _series.backdropPath.first(), kBackdropHeight, 0));
    setFocus(Qt::OtherFocusReason);
}

QString SeriesDetails::parsedInfoCacheKey() const
{
    return parsedSeriesCacheKey(_providerName, _series.seriesId);
}

ResumeDialog* SeriesDetails::resumePrompt() const
{
    return _prompt;
}

QString SeriesDetails::statusText() const
{
    // isVisible() also depends on the parents, so the text reads as empty while the page itself is
    // not shown.
    return _status->isVisible() ? _status->text() : QString();
}

// Turns the load state into one message, in the order loading, error, empty. Retry shows only
// while _errorText is set, and asyncGetMoreData() clears that before calling this, so the button
// is gone during a load and cannot start a second one. Callers set _loading, _errorText and the
// seasons first.
void SeriesDetails::showStatus()
{
    QString text;
    if (_loading)
        text = QStringLiteral("Loading...");
    else if (_errorText)
        text = QStringLiteral("Failed to Load Episodes\n\n") + *_errorText;
    else if (_model.seasons.size() == 0)
        text = QStringLiteral("No episodes found.");
    _status->setText(text);
    _status->setVisible(!text.isEmpty());
    _retry->setVisible(_errorText.has_value());
    _list->rebuild();
}

QCoro::Task<> SeriesDetails::asyncGetMoreData()
{
    // Taken before the first wait and kept in the coroutine itself, so it can be asked after the
    // page is gone. After each wait it has to be checked before a member is touched.
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    _loading = true;
    _errorText.reset();
    _model.seasons = {};
    _model.selection = {};
    showStatus();
    const Logger& logger = _services.globals.logger();
    const QString key = parsedInfoCacheKey();
    json_metadata_cache::JsonMetadataCache metadata(logger);
    std::optional<XSeries> cached =
        co_await readCachedSeries(metadata, logger, key, BrokenEntry::Keep, _services.scope);
    if (lifetime.ended())
        co_return;
    // A cached series ends the load here and the source is not asked.
    if (cached) {
        updateUIWithDetails(*cached);
        co_return;
    }
    QString lastError;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        try {
            std::optional<XSeries> series = co_await fetchOnce(lifetime);
            if (!series)
                co_return;  // the page closed: nothing is shown or cached
            // Stored before it is shown, under the key read above, so the next opening finds it. A
            // page closed during the write only skips the update.
            co_await metadata.writeJsonMetadata(key, series->toJson());
            if (!lifetime.ended())
                updateUIWithDetails(*series);
            co_return;
        } catch (const std::exception& error) {
            // C++ forbids co_await inside a catch handler, so this only keeps the text; the log
            // line and the pause follow after the block.
            lastError = QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
        }
        if (lifetime.ended())
            co_return;
        logger.logW(QStringLiteral("SeriesDetails: attempt %1 failed: %2").arg(attempt).arg(lastError));
        if (attempt < kAttempts) {
            // The pause grows with the attempt: 1 * 1000 after the first failure, 2 * 1000 after
            // the second. The last failure has none and goes straight to the error message.
            co_await _services.clock.sleep(attempt * 1000);
            // A page closed while waiting asks the source nothing more.
            if (lifetime.ended())
                co_return;
        }
    }
    handleFetchError(QStringLiteral("Unable to load series data after %1 attempts.\n\nProvider: %2\nSeries: %3 (ID: "
                                    "%4)\n\nLast error: %5")
                         .arg(kAttempts)
                         .arg(_providerName, _series.name, _series.seriesId, lastError));
}

// Makes one attempt at the source. An empty result means only that the page was closed; a failure
// is thrown with the text to show, so the caller can tell "stop" from "try again". The order of
// checks keeps that apart: after each wait the lifetime is asked first, then the result is judged.
QCoro::Task<std::optional<XSeries>> SeriesDetails::fetchOnce(glaze::Lifetime::Watch lifetime)
{
    Globals& globals = _services.globals;
    const Logger& logger = globals.logger();
    const glaze::Clock& clock = _services.clock;
    const Provider* provider = globals.pds.find(_providerName);
    if (!provider) {
        QStringList names;
        for (const auto& [name, entry] : globals.pds)
            names << name;
        throw attemptError(QStringLiteral("Provider '%1' not found in globals.pds. Available providers: %2")
                               .arg(_providerName, names.join(QStringLiteral(", "))));
    }
    // A copy, not a reference: the request below suspends, and the entry in pds may change or go
    // in the meantime.
    const ProviderDetails details = provider->details;
    if (!details.enabled)
        throw attemptError(QStringLiteral("Provider '%1' is disabled").arg(_providerName));
    logger.logI(QStringLiteral("SeriesDetails: fetching from %1, user %2")
                    .arg(details.url, details.username.isEmpty() ? QStringLiteral("EMPTY") : QStringLiteral("SET")));
    const QString path = co_await _services.seriesInfoFile(details, _series.seriesId);
    if (lifetime.ended())
        co_return std::nullopt;
    // QFileInfo::size() is 0 for a file that does not exist, so with a minimum above 0 a missing
    // reply fails here too, as length 0.
    const qint64 size = QFileInfo(path).size();
    if (size < kSmallestReplyBytes)
        throw attemptError(QStringLiteral("Fetched Series info content is too short (length: %1).").arg(size));
    std::optional<XSeries> parsed;
    // A parser that throws and one that returns nothing are treated alike: both leave parsed empty
    // and end in the same message below.
    try {
        parsed = co_await parseSeriesFile(logger, clock, path);
    } catch (const std::exception&) {
        parsed.reset();
    }
    if (lifetime.ended())
        co_return std::nullopt;
    if (!parsed)
        throw attemptError(QStringLiteral("Parsing returned null - invalid JSON format."));
    co_return parsed;
}

void SeriesDetails::handleFetchError(const QString& message)
{
    _loading = false;
    _errorText = message;
    _model.seasons = {};
    _model.selection = {};
    showStatus();
    // Focus moves on the next turn of the event loop, after the button has been made visible. The
    // error is checked again, since a retry may have cleared it by then and hidden the button.
    _services.clock.singleShot(0, this, [this] {
        if (_errorText)
            _retry->setFocus(Qt::OtherFocusReason);
    });
}

// Takes over a loaded series. The old selection is dropped first because its indexes belong to the
// old seasons; the new seasons must be in place before the expanded set is worked out and the
// recorded positions are written into them. Only then is the list rebuilt through showStatus() and
// the focus requested.
void SeriesDetails::updateUIWithDetails(const XSeries& series)
{
    _model.selection = {};
    _model.seasons = sortedSeasons(series.episodes);
    _model.expanded = determineExpandedSeasons(_model.seasons, _resumeSeason, _model.history);
    _loading = false;
    _errorText.reset();
    applyHistoryProgress();
    showStatus();
    if (_resumeSeason && _resumeEpisode)
        requestFocusOnEpisode(QString::number(*_resumeSeason), *_resumeEpisode);
    else
        requestFocusOnFirstSeason();
}

void SeriesDetails::loadWatchHistory()
{
    WatchHistoryManager& history = _services.globals.watchHistory();
    history.initialize();
    _model.history = historyMap(history.getSeriesHistory(_providerName, _series.name));
    if (const auto latest = history.getLatestUnwatchedEpisode(_providerName, _series.name)) {
        _resumeSeason = latest->seasonNumber;
        _resumeEpisode = latest->episodeNumber;
    }
    // Does nothing on the call from the constructor, when there are no seasons yet;
    // updateUIWithDetails() applies the history once they arrive. It matters after a watched mark
    // has changed.
    applyHistoryProgress();
    _list->rebuild();
}

void SeriesDetails::applyHistoryProgress()
{
    for (auto& [key, episodes] : _model.seasons) {
        for (XSeriesEpisode& episode : episodes) {
            const EpisodeWatchHistoryItem* item = historyItem(_model.history, key, episode.episodeNum);
            // Only a recorded position above 0 replaces the one the episode carries; without such
            // a record the episode's own value stays.
            if (item && item->progressMs > 0)
                episode.progressMs = item->progressMs;
        }
    }
}

void SeriesDetails::select(const SeriesSelection& selection)
{
    // Copied before it is overwritten, so the list can also restyle the row that loses the
    // highlight.
    const SeriesSelection before = _model.selection;
    _model.selection = selection;
    _list->restyle(before);
}

void SeriesDetails::apply(const SeriesNavigation::Move& move)
{
    // The new selection is set before the scroll. What move.index counts depends on move.scroll:
    // an episode for Episode, a season position for Season; Top and None do not use it.
    select(move.selection);
    switch (move.scroll) {
        case SeriesNavigation::Scroll::Episode:
            _list->bringEpisodeTo(move.index, kScrollFraction);
            break;
        case SeriesNavigation::Scroll::Season:
            _list->bringSeasonTo(move.index, kScrollFraction);
            break;
        case SeriesNavigation::Scroll::Top:
            _list->scrollToTop();
            break;
        case SeriesNavigation::Scroll::None:
            break;
    }
}

void SeriesDetails::moveUpDown(int step)
{
    apply(navigation().upDown(_model.selection, step));
}

void SeriesDetails::startRepeat(int key)
{
    // Pressing an arrow anew drops a running repeat and goes back to the delay phase; with
    // _repeating false the next timeout makes the timer periodic again.
    stopRepeat();
    _repeatKey = key;
    _repeating = false;
    _repeatTimer->setSingleShot(true);
    _repeatTimer->start(kRepeatDelayMs);
}

void SeriesDetails::stopRepeat()
{
    _repeatTimer->stop();
    // 0 stands for "no key held", which keyPressEvent() tests before it compares keys.
    _repeatKey = 0;
    _repeating = false;
}

void SeriesDetails::toggleSeason(const QString& key)
{
    if (key.isEmpty())
        return;
    // remove() returns true if the season was expanded, and then it is now collapsed. Only when it
    // was not in the set is it inserted, so the two steps together flip the state.
    const bool expand = !_model.expanded.remove(key);
    if (expand)
        _model.expanded.insert(key);
    _list->rebuild();
    _services.globals.logger().logI(
        QStringLiteral("SeriesDetails: season %1 %2").arg(key, expand ? u"expanded" : u"collapsed"));
}

void SeriesDetails::requestFocusOnFirstSeason()
{
    _services.clock.singleShot(kInitialFocusDelayMs, this, [this] {
        // updateUIWithDetails() also calls this for a series without episodes, so there may be no
        // header to select.
        if (_model.seasons.size() == 0)
            return;
        select({FocusedElement::SeasonHeader, -1, 0});
        _list->bringSeasonTo(0, kScrollFraction);
        _services.globals.logger().logI(QStringLiteral("SeriesDetails: \"%1\" shown, focus on season %2")
                                            .arg(_series.name, navigation().seasonKeyAt(0)));
    });
}

void SeriesDetails::requestFocusOnEpisode(const QString& season, qint64 episodeNum)
{
    // The season is opened first, so that the episode has a row to highlight and scroll to.
    if (!_model.expanded.contains(season)) {
        _model.expanded.insert(season);
        _list->rebuild();
    }
    _services.clock.singleShot(kInitialFocusDelayMs, this, [this, season, episodeNum] {
        // Looked up after the delay, against the model as it is then. An episode from the history
        // that the series no longer lists falls back to the first season.
        const std::optional<int> index = navigation().episodeIndexOf(season, episodeNum);
        if (!index) {
            requestFocusOnFirstSeason();
            return;
        }
        select({FocusedElement::Episode, *index, _model.selection.seasonIndex});
        // The scroll follows the highlight by 100 ms. The index is captured by value, because the
        // local one is gone when the timer fires.
        _services.clock.singleShot(100, this, [this, at = *index] { _list->bringEpisodeTo(at, kScrollFraction); });
        _services.globals.logger().logI(QStringLiteral("SeriesDetails: \"%1\" shown, focus on episode %2 of season %3")
                                            .arg(_series.name)
                                            .arg(episodeNum)
                                            .arg(season));
    });
}

void SeriesDetails::keyPressEvent(QKeyEvent* event)
{
    // While another route covers the page its keys are not handled here, so the selection does not
    // move behind it.
    if (!_route->isVisible()) {
        event->ignore();
        return;
    }
    // The page repeats held keys itself, on the window's clock.
    if (event->isAutoRepeat())
        return;
    const int key = event->key();
    if (glaze::isBackKey(key)) {
        // Stopped before the pop, so a held arrow does not keep moving the selection of a page
        // that is leaving.
        stopRepeat();
        if (glaze::Navigator* navigator = glaze::Navigator::of(this); navigator && navigator->canPop())
            navigator->pop();
        return;
    }
    // A different key ends the repeat of the held one, so the list does not run on while the user
    // does something else.
    if (_repeatKey != 0 && _repeatKey != key)
        stopRepeat();
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        moveUpDown(key == Qt::Key_Down ? 1 : -1);
        startRepeat(key);
        return;
    }
    stopRepeat();
    // Comes before the selection is looked at: after a failed load the seasons are empty, and OK
    // belongs to the focused button.
    if (isOkKey(key) && _retry->isVisible() && _retry->hasFocus()) {
        _retry->click();
        return;
    }
    const SeriesSelection& selection = _model.selection;
    const SeriesNavigation nav = navigation();
    if (selection.element == FocusedElement::SeasonHeader) {
        // The index is checked against the present number of seasons, because the selection is
        // kept apart from them.
        if (isOkKey(key) && selection.seasonIndex >= 0 && selection.seasonIndex < nav.seasonCount()) {
            toggleSeason(nav.seasonKeyAt(selection.seasonIndex));
            return;
        }
        event->ignore();
        return;
    }
    // From here on the selection is on an episode row; -1 means that no episode is selected.
    if (selection.episodeIndex == -1 || nav.visibleEpisodes() == 0) {
        event->ignore();
        return;
    }
    if (key == Qt::Key_Right || key == Qt::Key_Left) {
        select(nav.leftRight(selection, key == Qt::Key_Right ? 1 : -1));
        return;
    }
    if (isOkKey(key)) {
        activate(selection.episodeIndex, selection.element, true);
        return;
    }
    event->ignore();
}

void SeriesDetails::keyReleaseEvent(QKeyEvent* event)
{
    // Some platforms send a release with each automatic repeat while the key is still down. Only
    // the real release of the repeating key stops the timer; letting go of another key changes
    // nothing.
    if (!event->isAutoRepeat() && event->key() == _repeatKey)
        stopRepeat();
}

void SeriesDetails::activate(int episodeIndex, FocusedElement element, bool fromKeyboard)
{
    const SeriesNavigation nav = navigation();
    const XSeriesEpisode* episode = nav.episodeAt(episodeIndex);
    if (!episode)
        return;
    switch (element) {
        case FocusedElement::Episode:
            _services.start(launchEpisode(*episode));
            break;
        case FocusedElement::VlcButton:
            externalPlayer(*episode);
            break;
        case FocusedElement::WatchButton: {
            // From the keyboard the episode's own season field counts; from the button, the season it is listed under.
            const QString seasonKey =
                fromKeyboard ? QString::number(episode->season) : nav.seasonKeyOfEpisode(episodeIndex);
            bool ok = false;
            const qint64 season = seasonKey.toLongLong(&ok);
            const EpisodeWatchHistoryItem* item = historyItem(_model.history, seasonKey, episode->episodeNum);
            // Flips the mark: an episode without a record counts as unwatched and becomes watched.
            // A season key that is not a number is stored as season 0, while the lookup above
            // still uses the key itself.
            updateEpisodeWatchedStatus(*episode, ok ? season : 0, !(item && item->watched));
            break;
        }
        case FocusedElement::SeasonHeader:
            break;
    }
}

// Reads the position from the model by episode id, so it includes what applyHistoryProgress()
// wrote. An unknown id or an episode without a position gives 0, which launchEpisode() takes as
// "do not ask".
qint64 SeriesDetails::recordedProgress(const QString& episodeId) const
{
    qint64 progress = 0;
    for (const auto& [key, episodes] : _model.seasons) {
        for (const XSeriesEpisode& episode : episodes) {
            if (episode.id == episodeId)
                progress = episode.progressMs.value_or(0);
        }
    }
    return progress;
}

QCoro::Task<bool> SeriesDetails::showResumeDialog(qint64 positionMs)
{
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    // With no navigator there is nowhere to show the prompt, and playback resumes without asking.
    if (!navigator)
        co_return true;
    const QString position = positionText(positionMs);
    auto* dialog = new ResumeDialog(position);
    _prompt = dialog;
    glaze::Route* route =
        navigator->pushDialogRoute(dialog, glaze::DialogOptions{.barrierDismissible = false, .barrierColour = {}});
    _services.globals.logger().logI(QStringLiteral("SeriesDetails: asking to resume at ") + position);
    const QPointer<glaze::Navigator> guard(navigator);
    // The route is the context object, so the connection ends with it. removeRoute() passes the
    // choice on as the route's result, which the co_await below returns; the guard covers a
    // navigator deleted before the answer.
    connect(dialog, &ResumeDialog::answered, route, [guard, route](bool resume) {
        if (guard)
            guard->removeRoute(route, resume);
    });
    // A QVariant holding false is not null, so "Start Over" stays distinct from a prompt closed
    // without an answer.
    const QVariant answer = co_await glaze::Navigator::result(route);
    // A prompt closed without an answer resumes.
    co_return answer.isNull() ? true : answer.toBool();
}

// The episode is taken by value, because the seasons it came from may be replaced while the prompt
// is open. With 754,000 ms recorded the prompt appears: resuming keeps start at 754,000, starting
// over sets it to 0. With nothing recorded it launches at 0 without a prompt.
QCoro::Task<> SeriesDetails::launchEpisode(XSeriesEpisode episode)
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    qint64 start = recordedProgress(episode.id);
    if (start > 0) {
        const bool resume = co_await showResumeDialog(start);
        if (lifetime.ended())
            co_return;
        if (!resume)
            start = 0;
    }
    Globals& globals = _services.globals;
    // Looked up after the prompt, not before it: a pointer into pds taken earlier might no longer
    // hold once the user has answered.
    const Provider* provider = globals.pds.find(_providerName);
    if (!provider) {
        globals.logger().logW(QStringLiteral("SeriesDetails: source %1 is not registered").arg(_providerName));
        util::showToastShort(globals.logger(), QStringLiteral("Error: Provider not found"));
        co_return;
    }
    // Playback names the episode and its series as what plays once it has it.
    StreamLaunch launch =
        episodeLaunch(_providerName, _series, episode, episodeAddress(provider->details, episode), start);
    // The callback holds copies and a pointer to the globals instead of this, so the launch does
    // not depend on the page still being there.
    popToMainAndLaunch(this, _services.clock,
                       [play = _services.launchStream, globalsPtr = &globals, launch = std::move(launch)] {
                           globalsPtr->logger().logI(
                               QStringLiteral("SeriesDetails: Launching with progress = %1 ms").arg(launch.progressMs));
                           if (play)
                               play(launch);
                       });
}

// Passes the episode to playInPlace from position 0, without the resume prompt, whatever progress
// is recorded.
void SeriesDetails::externalPlayer(const XSeriesEpisode& episode)
{
    const Provider* provider = _services.globals.pds.find(_providerName);
    if (!provider)
        return;
    popToMainAndLaunch(
        this, _services.clock,
        [play = _services.playInPlace,
         launch = episodeLaunch(_providerName, _series, episode, episodeAddress(provider->details, episode), 0)] {
            if (play)
                play(launch);
        });
}

void SeriesDetails::updateEpisodeWatchedStatus(const XSeriesEpisode& episode, qint64 season, bool watched)
{
    bool ok = false;
    const qint64 id = episode.id.toLongLong(&ok);
    // The real position, or 0: an invented one would offer to resume where the user never was.
    const qint64 progress = episode.progressMs.value_or(0);
    // Values the record cannot hold are passed as absent: an empty title, and an id that is not a
    // number. An id of "4711" is stored as 4711, "ep-7" as none.
    _services.globals.watchHistory().updateEpisodeHistory(
        _providerName, _series.name, season, episode.episodeNum,
        episode.title.isEmpty() ? std::nullopt : std::optional<QString>(episode.title), progress, watched,
        ok ? std::optional<qint64>(id) : std::nullopt);
    // Reads the history back, so the list shows the new mark and the next activate() flips from
    // it.
    loadWatchHistory();
}

}  // namespace korvid::details
