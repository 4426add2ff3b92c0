/*
 * Runs a movie's details page, from layout to handing the movie over for playback. The constructor
 * builds the controls, reads the saved position and starts a coroutine that takes the VOD info
 * from the parsed-reply cache or else from the source, then swaps the details area for the result
 * or a message. The watched flag, the saved position and the history entry are shared state: the
 * methods that mark or clear write to the watch history, reload it and call refresh, which derives
 * the button texts and visibility. Keys pressed on the buttons are filtered back to the page,
 * whose key handler moves the focus.
 */
#include "app/details/stream_details.h"

#include "app/caches/json_metadata_cache.h"
#include "app/details/detail_parsing.h"
#include "app/details/details_button.h"
#include "app/details/launch_handover.h"
#include "app/details/page_parts.h"
#include "app/foundation/globals.h"
#include "app/foundation/util/vod_progress.h"
#include "app/foundation/watch_history.h"
#include "app/widgets/get_cached_image.h"
#include "app/widgets/option_dialog.h"
#include "app/widgets/page_symbols.h"
#include "app/widgets/plain_label.h"
#include "app/widgets/small_app_bar_header.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/route_aware.h"
#include "glaze/ui/theme.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <initializer_list>

namespace korvid::details {

namespace {

// Poster box in pixels, 2:3. showEvent uses it both for the image request and as the widget's
// fixed size, so the row keeps its shape whether or not the picture has arrived.
constexpr int kStreamPosterWidth = 120;
constexpr int kStreamPosterHeight = 180;
constexpr int kArrowScroll = 50;

}  // namespace

// The widgets come first and the state last, because refresh and the loading coroutine touch the
// buttons, the badge and the details layout.
StreamDetails::StreamDetails(DetailsServices services, XStream stream, QString providerName, QWidget* parent)
    : QWidget(parent),
      _services(std::move(services)),
      _stream(std::move(stream)),
      _providerName(std::move(providerName))
{
    // Filled in by setUpDetailPage with the layout that takes the header and the scroll area
    // below.
    QVBoxLayout* page = nullptr;
    _route = setUpDetailPage(this, QStringLiteral("StreamDetailsPage"), &page);
    // A popped page is closed: what it started ends without touching it, even before the page is deleted.
    connect(_route, &glaze::RouteAware::didPop, this, [this] { _lifetime.end(); });

    _options = new DetailsButton(QStringLiteral("\u22EE"), DetailsButton::Role::Text, this);
    _options->setObjectName(QStringLiteral("OptionsButton"));
    _options->setToolTip(QStringLiteral("Options"));
    connect(_options, &DetailsButton::clicked, this, [this] { showWatchOptions(); });
    page->addWidget(new widgets::SmallAppBarHeader(
        widgets::pageSymbolIcon(widgets::PageSymbol::LiveTelevision),
        [this] {
            if (glaze::Navigator* navigator = glaze::Navigator::of(this))
                navigator->pop();
        },
        _stream.name, {_options}, this));

    _body = new QScrollArea(this);
    _body->setWidgetResizable(true);
    _body->setFrameShape(QFrame::NoFrame);
    // The scroll area takes no focus itself, so the focus stays on the buttons and the page
    // decides when to scroll.
    _body->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget(_body);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    auto* top = new QHBoxLayout();
    // showEvent finds this row by its name and counts its items: one item, the info column, means
    // that the poster has not been added yet.
    top->setObjectName(QStringLiteral("PosterRow"));
    auto* info = new QVBoxLayout();
    auto* nameRow = new QHBoxLayout();
    nameRow->addWidget(widgets::plainLabel(_stream.name, content, {.pixelSize = 20, .bold = true}), 1);
    _badge = widgets::plainLabel(QStringLiteral("Watched"), content, {.pixelSize = 15});
    _badge->setObjectName(QStringLiteral("WatchedBadge"));
    QPalette green = _badge->palette();
    green.setColor(QPalette::WindowText, glaze::Theme::of(this).colours().accent);
    _badge->setPalette(green);
    nameRow->addWidget(_badge);
    info->addLayout(nameRow);
    info->addWidget(
        widgets::plainLabel(QStringLiteral("Rating: ") + ratingText(_stream.rating), content, {.pixelSize = 15}));
    auto* buttons = new QHBoxLayout();
    _play = new DetailsButton(QStringLiteral("Play"), DetailsButton::Role::Play, content);
    _play->setObjectName(QStringLiteral("PlayResumeButton"));
    _vlc = new DetailsButton(QStringLiteral("VLC"), DetailsButton::Role::Secondary, content);
    _vlc->setObjectName(QStringLiteral("VlcButton"));
    _watchedButton = new DetailsButton(QStringLiteral("Mark Watched"), DetailsButton::Role::Secondary, content);
    _watchedButton->setObjectName(QStringLiteral("WatchStatusButton"));
    buttons->addWidget(_play);
    buttons->addWidget(_vlc);
    buttons->addWidget(_watchedButton);
    buttons->addStretch(1);
    info->addLayout(buttons);
    _startOver = new DetailsButton(QStringLiteral("Start Over"), DetailsButton::Role::Text, content);
    _startOver->setObjectName(QStringLiteral("StartOverButton"));
    info->addWidget(_startOver);
    info->addStretch(1);
    top->addLayout(info, 1);
    column->addLayout(top);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    // An empty place for the details. setDetailsContent puts one widget here at a time: the
    // loading text, the details or an error message.
    _detailsLayout = new QVBoxLayout();
    column->addLayout(_detailsLayout);
    column->addStretch(1);
    _body->setWidget(content);
    page->addWidget(_body, 1);

    // Whoever focuses the page (the navigator as it pushes it, or as a dialog over it closes) focuses Play.
    setFocusProxy(_play);
    // Options gets the filter too, although it sits in the header outside the scroll area, so the
    // page's keys, Back among them, work from there as well.
    for (QWidget* control : std::initializer_list<QWidget*>{_play, _vlc, _watchedButton, _startOver, _options})
        control->installEventFilter(this);
    connect(_play, &DetailsButton::clicked, this, [this] { launchVideo(); });
    connect(_vlc, &DetailsButton::clicked, this, [this] { vlcAction(true); });
    connect(_watchedButton, &DetailsButton::clicked, this, [this] { updateWatchedStatus(!_watched); });
    connect(_startOver, &DetailsButton::clicked, this, [this] { startOver(); });

    // Read before the load starts, because updateUIWithDetails writes this position into the
    // history when it corrects the year.
    fetchSavedProgress();
    // The placeholder must be in place before the load starts. A QCoro task runs at once up to its
    // first suspension, so a load that finished early would otherwise have its result replaced by
    // this text.
    setDetailsContent(widgets::plainLabel(QStringLiteral("Loading..."), this, {.pixelSize = 15}));
    glaze::startGuarded(asyncGetMoreData(), {});
    loadWatchHistory();
    refresh();
}

StreamDetails::~StreamDetails() = default;

QString StreamDetails::parsedInfoCacheKey(const QString& providerName, const QString& streamId)
{
    // The source name is part of the key so that equal stream ids of two sources do not share a
    // reply. Replies already cached are found by this exact form, so changing it means fetching
    // them again.
    return QStringLiteral("parsed-vod-info-") + providerName + QStringLiteral("-") + streamId;
}

QStringList StreamDetails::detailsTexts() const
{
    QStringList texts;
    if (!_detailsContent)
        return texts;
    // The labels are direct children of the details column, and findChildren lists them in the
    // order they were created, which is also their order on screen.
    for (const QLabel* label : _detailsContent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        texts << label->text();
    // The loading text and the error message are a bare label with no column around it, so the
    // content itself is the text.
    if (const auto* alone = qobject_cast<const QLabel*>(_detailsContent.data()))
        texts << alone->text();
    return texts;
}

void StreamDetails::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    auto* row = findChild<QHBoxLayout*>(QStringLiteral("PosterRow"));
    // True on the first show alone. Once the poster is inserted the row holds two items, so
    // showing the page again neither adds a second poster nor moves the focus.
    if (row && row->count() == 1) {
        // The poster needs the window's image loader, which the page reaches only once it is in the window.
        const int side = kStreamPosterWidth;
        QWidget* poster = widgets::wrappedCachedNetworkImageWithDefault(
            this, [side] { return new widgets::MovieIcon(side, kStreamPosterHeight); }, _stream.streamIcon,
            kStreamPosterHeight, kStreamPosterWidth);
        poster->setFixedSize(kStreamPosterWidth, kStreamPosterHeight);
        row->insertWidget(0, poster);
        _play->setFocus(Qt::OtherFocusReason);
        _services.globals.logger().logI(QStringLiteral("StreamDetails: showing \"%1\"").arg(_stream.name));
    }
}

bool StreamDetails::keysEnabled() const
{
    return _route->isVisible();
}

std::optional<QString> StreamDetails::seriesSuffix() const
{
    // An empty id becomes "no suffix". Reading and clearing the position both go through here, so
    // they address the same entry.
    return _stream.seriesId.isEmpty() ? std::nullopt : std::optional<QString>(_stream.seriesId);
}

void StreamDetails::fetchSavedProgress()
{
    try {
        _savedProgress = util::getVodProgress(_services.globals, _stream.streamType, _stream.name, seriesSuffix());
    } catch (const std::exception& error) {
        _services.globals.logger().logW(QStringLiteral("StreamDetails: saved progress unavailable: ") +
                                        QString::fromUtf8(error.what()));
        // A position that cannot be read counts as none: the page still opens and offers Play
        // instead of Resume.
        _savedProgress = 0;
    }
}

void StreamDetails::loadWatchHistory()
{
    WatchHistoryManager& history = _services.globals.watchHistory();
    // The manager is initialised before each lookup. The methods that change the history call this
    // one again afterwards, so _history and _watched show what was stored.
    history.initialize();
    _history = history.getMovieHistory(_providerName, _stream.name);
    // _history is null for a movie with no entry, which counts as not watched.
    _watched = _history && _history->watched;
    _historyLoaded = true;
}

QCoro::Task<> StreamDetails::asyncGetMoreData()
{
    // Taken before the first suspension and kept in the coroutine's own frame. After each co_await
    // it is asked before any member is used, since the page may have been closed or deleted
    // meanwhile. For the same reason the globals and the logger are held as local references.
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    Globals& globals = _services.globals;
    const Logger& logger = globals.logger();
    const QString key = parsedInfoCacheKey(_providerName, _stream.streamId);
    json_metadata_cache::JsonMetadataCache metadata(logger);
    std::optional<Json> cached = co_await metadata.readJsonMetadata(key);
    if (lifetime.ended())
        co_return;
    if (cached) {
        // A cached reply that no longer decodes is not an error for the user: the exception is
        // logged and the code falls through to a fresh fetch, which writes the entry again.
        try {
            updateUIWithDetails(XVodInfo::fromJson(*cached));
            co_return;
        } catch (const std::exception& error) {
            logger.logW(QStringLiteral("Error decoding cached parsed VOD info: %1 - Fetching fresh.")
                            .arg(QString::fromUtf8(error.what())));
        }
    }
    try {
        const Provider* source = globals.pds.find(_providerName);
        // Thrown rather than handled here, so that a missing source, an empty file and a failed
        // download share the catch below and its message.
        if (!source)
            throw std::runtime_error("the source is not registered");
        const QString path = co_await _services.vodInfoFile(source->details, _stream.streamId);
        if (lifetime.ended())
            co_return;
        // QFileInfo also reports size 0 for a file that does not exist, so a missing file ends
        // here too, before the parser sees it.
        if (QFileInfo(path).size() == 0)
            throw std::runtime_error("Fetched VOD info content is empty");
        std::optional<XVodInfo> info = co_await parseVodInfoFile(logger, _services.clock, path);
        if (lifetime.ended())
            co_return;
        // The parser can also answer with no value instead of throwing. That gets its own message
        // and nothing is cached, so the next visit fetches again.
        if (!info) {
            handleFetchError(QStringLiteral("Could not load details."));
            co_return;
        }
        // The reply is cached before it is shown. If the page closes during the write, the next
        // visit still finds the entry, and just the update of the page is skipped.
        co_await metadata.writeJsonMetadata(key, info->toJson());
        if (!lifetime.ended())
            updateUIWithDetails(*info);
    } catch (const std::exception& error) {
        // Checked first here as well, because the exception may come out of an await that
        // outlasted the page, and handleFetchError creates widgets on it.
        if (lifetime.ended())
            co_return;
        logger.logE(QStringLiteral("StreamDetails: loading details failed: ") + QString::fromUtf8(error.what()));
        handleFetchError(QStringLiteral("Error loading details."));
    }
}

void StreamDetails::updateUIWithDetails(const XVodInfo& details)
{
    const XMovieInfo& info = details.info;
    const std::optional<int> year = info.releaseDate.isEmpty() ? std::nullopt : releaseYear(info.releaseDate);
    // Corrects the year of an existing history entry and adds no entry for a movie that was merely
    // looked at. With 2001 stored and 1999 in the reply the entry is rewritten; with 1999 in both,
    // or no usable date, nothing is written. _historyLoaded guards against running before the
    // constructor has read the history.
    if (year && _historyLoaded && _history && (!_history->year || *_history->year != *year)) {
        MovieHistoryUpdate update;
        if (info.tmdbId >= 1)
            update.imdbId = QString::number(info.tmdbId);
        // The current flag and position go along with the year, so the update carries the state
        // the page is showing.
        update.watched = _watched;
        update.progressMs = _savedProgress;
        _services.globals.watchHistory().updateMovieHistory(_providerName, _stream.name, *year, update);
        loadWatchHistory();
    }
    auto* column = new QWidget(this);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    const std::pair<QString, QString> blocks[] = {
        {QStringLiteral("Plot:"), info.plot},
        {QStringLiteral("Cast:"), info.cast},
        {QStringLiteral("Director:"), info.director},
        {QStringLiteral("Genres:"), info.genre},
        {QStringLiteral("Release Date:"), info.releaseDate},
    };
    for (const auto& [label, text] : blocks) {
        // An empty field loses its heading as well, so no heading stands without text. If all five
        // are empty the details area is simply blank.
        if (text.isEmpty())
            continue;
        layout->addWidget(widgets::plainLabel(label, column, {.pixelSize = 16, .bold = true}));
        layout->addWidget(widgets::plainLabel(text, column, {.pixelSize = 15}));
    }
    _loading = false;
    setDetailsContent(column);
    refresh();
    _services.globals.logger().logI(QStringLiteral("StreamDetails: details of \"%1\" shown").arg(_stream.name));
}

void StreamDetails::handleFetchError(const QString& message)
{
    // A failure ends the loading state too. Just the details area changes: the buttons stay
    // usable, so the movie can be played without its details.
    _loading = false;
    QLabel* label = widgets::plainLabel(message, this, {.pixelSize = 15});
    label->setAlignment(Qt::AlignCenter);
    QPalette grey = label->palette();
    grey.setColor(QPalette::WindowText, glaze::Theme::of(this).colours().inactive);
    label->setPalette(grey);
    setDetailsContent(label);
}

void StreamDetails::setDetailsContent(QWidget* content)
{
    // The old widget goes when the event loop gets to it, so for a moment both are in the layout.
    // _detailsContent already points to the new one by then, so detailsTexts does not report the
    // old text.
    if (_detailsContent)
        _detailsContent->deleteLater();
    _detailsContent = content;
    // Adding the widget to the layout also makes it a child of the scrolled content, whatever
    // parent it was created with.
    _detailsLayout->addWidget(content);
}

void StreamDetails::refresh()
{
    // The position must lie above the threshold: at 10,000 ms the button still says Play, at
    // 10,001 ms it says Resume and Start Over appears.
    const bool resume = showResume();
    _play->setText(resume ? QStringLiteral("Resume from ") + resumeTime(_savedProgress) : QStringLiteral("Play"));
    _watchedButton->setText(_watched ? QStringLiteral("Watched") : QStringLiteral("Mark Watched"));
    for (DetailsButton* button : {_play, _vlc, _watchedButton}) {
        button->setWatchedLook(_watched);
        button->updateGeometry();
    }
    _badge->setVisible(_watched);
    // The focus moves before the button is hidden. Otherwise Qt would pass it on by itself and the
    // keys might continue from an unexpected control.
    if (!resume && _startOver->hasFocus())
        _play->setFocus(Qt::OtherFocusReason);
    _startOver->setVisible(resume);
}

void StreamDetails::updateWatchedStatus(bool watched)
{
    _watched = watched;
    // Shows the new state at once. The second refresh below follows the reload and shows what the
    // history actually holds.
    refresh();
    MovieHistoryUpdate update;
    bool ok = false;
    const qint64 id = _stream.streamId.toLongLong(&ok);
    // An id that is not a number, such as "a42", leaves movieId unset instead of storing 0.
    if (ok)
        update.movieId = id;
    update.watched = watched;
    // The real position (0 without one): an invented one would offer to resume where the user never was.
    update.progressMs = _savedProgress;
    _services.globals.watchHistory().updateMovieHistory(_providerName, _stream.name,
                                                        _history ? _history->year : std::nullopt, update);
    // Marking a movie that had no entry can create one. Reloading picks it up, and with it the
    // options menu, which needs _history.
    loadWatchHistory();
    refresh();
}

void StreamDetails::clearProgress()
{
    // The user chose to forget the position: the resume key and the history's progress both go.
    util::clearVodProgress(_services.globals, _stream.streamType, _stream.name, seriesSuffix());
    _savedProgress = 0;
    MovieHistoryUpdate update;
    update.progressMs = 0;
    // Forgetting the position does not change whether the movie counts as watched.
    update.watched = _watched;
    _services.globals.watchHistory().updateMovieHistory(_providerName, _stream.name,
                                                        _history ? _history->year : std::nullopt, update);
    loadWatchHistory();
    refresh();
}

void StreamDetails::startOver()
{
    util::clearVodProgress(_services.globals, _stream.streamType, _stream.name, seriesSuffix());
    // Must come before launchVideo, which copies _savedProgress into the launch request; otherwise
    // playback would be given the old position. The history entry is not rewritten here, unlike in
    // clearProgress.
    _savedProgress = 0;
    launchVideo();
}

void StreamDetails::launchVideo()
{
    Globals& globals = _services.globals;
    const auto* categories = globals.p.vodCats.find(_providerName);
    // A category missing from the catalogue is merely logged and the launch goes ahead with the
    // stream's own category id.
    if (!categories || !categories->contains(_stream.categoryId))
        globals.logger().logW(QStringLiteral("StreamDetails: the catalogue has no movie category %1 for %2")
                                  .arg(_stream.categoryId, _providerName));
    // Playback names the movie as what plays once it has it.
    popToMainAndLaunch(this, _services.clock,
                       [launch = _services.launchStream,
                        movie = StreamLaunch{_stream, _providerName, _stream.categoryId, _savedProgress}] {
                           // The callback owns copies of the launcher and the request rather than
                           // using the page, so it does not depend on the page still being there.
                           // The launcher may be unset, in which case nothing plays.
                           if (launch)
                               launch(movie);
                       });
}

void StreamDetails::vlcAction(bool fromButton)
{
    // Without a registered source the page stays open. fromButton decides just whether that is
    // logged: a click is, the OK key is not.
    if (!_services.globals.pds.find(_providerName)) {
        if (fromButton)
            _services.globals.logger().logW(QStringLiteral("[VLC Button] Error: ProviderDetails not found for ") +
                                            _providerName);
        return;
    }
    // Like Play, the page hands over to the main screen first: the movie is shown, not heard behind the page.
    popToMainAndLaunch(
        this, _services.clock,
        [play = _services.playInPlace, movie = StreamLaunch{_stream, _providerName, _stream.categoryId}] {
            if (play)
                play(movie);
        });
}

void StreamDetails::showWatchOptions()
{
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    // The menu acts on a history entry, so for a movie without one it does not open.
    if (!_history || !navigator)
        return;
    // The options keep a guarded pointer, because the dialog belongs to the navigator and its
    // callbacks could run after the page is deleted.
    const QPointer<StreamDetails> self(this);
    std::vector<widgets::DialogOption> options;
    // Captured by value, so that the option does what its text said even if the entry is reloaded
    // while the dialog is open.
    const bool watched = _history->watched;
    options.push_back(
        {watched ? QStringLiteral("Mark as Unwatched") : QStringLiteral("Mark as Watched"), {}, [self, watched] {
             if (self)
                 self->updateWatchedStatus(!watched);
         }});
    if (_history->progressMs > 0)
        options.push_back({QStringLiteral("Clear Progress"), {}, [self] {
                               if (self)
                                   self->clearProgress();
                           }});
    widgets::showOptionDialog(*navigator, _stream.name, std::move(options), QStringLiteral("Close"),
                              QStringLiteral("WatchOptions"), QSize(420, 300));
}

bool StreamDetails::buttonHasFocus() const
{
    // Options is not counted: from there Left, Right or OK moves the focus to Play.
    return _play->hasFocus() || _vlc->hasFocus() || _watchedButton->hasFocus() || _startOver->hasFocus();
}

void StreamDetails::scrollTo(int value)
{
    QScrollBar* bar = _body->verticalScrollBar();
    bar->setValue(std::clamp(value, 0, bar->maximum()));
}

void StreamDetails::scrollBy(int delta)
{
    scrollTo(_body->verticalScrollBar()->value() + delta);
}

bool StreamDetails::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The accepted flag is used as the return value. It is set first, and keyPressEvent clears
        // it for keys it does not want; those return false and go on to the button itself.
        key->accept();
        keyPressEvent(key);
        return key->isAccepted();
    }
    // Releases are swallowed, so a button does not receive the end of a press that the page has
    // already handled.
    if (event->type() == QEvent::KeyRelease)
        return true;
    return QWidget::eventFilter(watched, event);
}

void StreamDetails::keyPressEvent(QKeyEvent* event)
{
    // A held key acts once in this handler, so holding OK does not flip the watched state back and
    // forth or launch repeatedly.
    if (!keysEnabled() || event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    const int key = event->key();
    const bool ok = isOkKey(key);
    auto focus = [](QWidget* widget) {
        widget->setFocus(Qt::TabFocusReason);
    };
    if (glaze::isBackKey(key)) {
        if (glaze::Navigator* navigator = glaze::Navigator::of(this); navigator && navigator->canPop())
            navigator->pop();
        return;
    }
    const bool anyButton = buttonHasFocus();
    // With none of the body's buttons focused, the first Left, Right or OK just brings the focus
    // to Play. OK does not press anything until the next time.
    if (!anyButton && (key == Qt::Key_Left || key == Qt::Key_Right || ok)) {
        if (!_play->isVisible()) {
            event->ignore();
            return;
        }
        focus(_play);
        return;
    }
    const bool resume = showResume();
    switch (key) {
        case Qt::Key_Right:
            if (_play->hasFocus())
                focus(_vlc);
            else if (_vlc->hasFocus())
                focus(_watchedButton);
            // The row does not wrap: at its end, or on Start Over, the key is consumed without
            // effect.
            return;
        case Qt::Key_Left:
            if (_vlc->hasFocus() || _startOver->hasFocus())
                focus(_play);
            else if (_watchedButton->hasFocus())
                focus(_vlc);
            return;
        case Qt::Key_Down:
            // Start Over can be reached just while it is shown. From there, or when there is
            // nothing to resume, Down scrolls instead.
            if (resume && (_play->hasFocus() || _vlc->hasFocus() || _watchedButton->hasFocus()))
                focus(_startOver);
            else
                scrollBy(kArrowScroll);
            return;
        case Qt::Key_Up:
            if (resume && _startOver->hasFocus())
                focus(_play);
            else
                scrollBy(-kArrowScroll);
            return;
        case Qt::Key_Space:
            if (_play->hasFocus())
                launchVideo();
            return;
        case Qt::Key_PageDown:
            // A page step is 80% of the visible height, so some lines stay in view: 480 pixels for
            // a viewport of 600.
            scrollBy(_body->viewport()->height() * 8 / 10);
            return;
        case Qt::Key_PageUp:
            scrollBy(-_body->viewport()->height() * 8 / 10);
            return;
        case Qt::Key_Home:
            scrollTo(0);
            return;
        case Qt::Key_End:
            scrollTo(_body->verticalScrollBar()->maximum());
            return;
        default:
            break;
    }
    // OK stands outside the switch because isOkKey decides which keys count as OK.
    if (ok) {
        if (_play->hasFocus())
            launchVideo();
        else if (_vlc->hasFocus())
            _services.clock.singleShot(0, this, [this] { vlcAction(false); });
        else if (_watchedButton->hasFocus())
            updateWatchedStatus(!_watched);
        else if (_startOver->hasFocus())
            _services.clock.singleShot(0, this, [this] { startOver(); });
        return;
    }
    event->ignore();
}

}  // namespace korvid::details
