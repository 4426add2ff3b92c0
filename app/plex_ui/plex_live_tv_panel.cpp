/*
 * Loads a server's DVRs and channels into a grid, fetches programme guides as tiles ask for them,
 * and tunes the channel the user plays. Loading runs from bootstrap or reload through
 * loadDvrsAndChannels, which changes the state fields and then calls render, the one place that
 * picks the visible view. Opening a tile leads through the channel sheet to playChannel and
 * tuneAndPlay. Work runs in coroutines begun by start; after a wait they check a weak pointer to
 * the panel before they touch it. A generation number, raised with each load, keeps guides asked
 * for under an earlier load out of the present one.
 */
#include "app/plex_ui/plex_live_tv_panel.h"

#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"
#include "app/plex_client/live_tv_client.h"
#include "app/plex_client/live_tv_errors.h"
#include "app/plex_client/plex_live_history_entry.h"
#include "app/plex_ui/live_channel_history.h"
#include "app/plex_client/plex_artwork.h"
#include "app/plex_ui/plex_channel_sheet.h"
#include "app/plex_ui/plex_dialog.h"
#include "app/widgets/plain_label.h"
#include "glaze/clock.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/snack_bars.h"
#include "glaze/ui/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

namespace korvid::plex_ui {

namespace {

constexpr int kMargin = 16;
constexpr int kHeaderGap = 12;

}  // namespace

PlexLiveTvPanel::PlexLiveTvPanel(PlexUiServices services, std::shared_ptr<plex::PlexService> service,
                                 plex::PlexServer server, QString providerName, QWidget* parent)
    : QWidget(parent),
      _services(std::move(services)),
      _service(std::move(service)),
      _server(std::move(server)),
      _providerName(std::move(providerName))
{
    setObjectName(QStringLiteral("PlexLiveTvPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    column->setSpacing(kHeaderGap);

    _header = new QWidget(this);
    auto* row = new QHBoxLayout(_header);
    row->setContentsMargins(0, 0, 0, 0);
    // Several DVRs: a button that lists them in a dialog of the window (a drop-down's popup would be a window of
    // its own, and its arrows would change the DVR instead of moving focus).
    _dvrChoice = new QPushButton(_header);
    _dvrChoice->setObjectName(QStringLiteral("PlexDvrChoice"));
    _dvrChoice->setAutoDefault(false);
    // The chooser waits for the user, so it runs as a task and the click returns at once.
    connect(_dvrChoice, &QPushButton::clicked, this, [this] { start(askForDvr()); });
    _dvrName = new QLabel(_header);
    _dvrName->setObjectName(QStringLiteral("PlexDvrName"));
    _dvrName->setTextFormat(Qt::PlainText);
    glaze::Theme::of(this).apply(_dvrName, glaze::ThemeElement::Text);
    row->addWidget(_dvrChoice, 1);
    row->addWidget(_dvrName, 1);
    _reload = new QPushButton(QStringLiteral("⟳ Reload"), _header);
    _reload->setObjectName(QStringLiteral("PlexLiveTvReload"));
    _reload->setToolTip(QStringLiteral("Reload channels"));
    _reload->setAutoDefault(false);
    connect(_reload, &QPushButton::clicked, this, [this] { reload(true); });
    row->addWidget(_reload);
    column->addWidget(_header);

    // The stack holds four views: spinner, error, message and grid. render chooses among them.
    _body = new QStackedWidget(this);
    _spinner = widgets::plainLabel(QStringLiteral("⏳"), _body,
                                   {.element = glaze::ThemeElement::Title, .alignment = Qt::AlignCenter});
    _spinner->setObjectName(QStringLiteral("PlexLiveTvSpinner"));
    _body->addWidget(_spinner);

    _errorView = new QWidget(_body);
    _errorView->setObjectName(QStringLiteral("PlexLiveTvError"));
    auto* errorColumn = new QVBoxLayout(_errorView);
    errorColumn->addStretch(1);
    errorColumn->addWidget(widgets::plainLabel(QStringLiteral("⚠"), _errorView,
                                               {.element = glaze::ThemeElement::Title, .alignment = Qt::AlignCenter}));
    _errorLabel = widgets::plainLabel(QString(), _errorView,
                                      {.element = glaze::ThemeElement::Text, .alignment = Qt::AlignCenter});
    _errorLabel->setObjectName(QStringLiteral("PlexLiveTvErrorText"));
    errorColumn->addWidget(_errorLabel);
    auto* retry = new QPushButton(QStringLiteral("⟳ Retry"), _errorView);
    retry->setObjectName(QStringLiteral("PlexLiveTvRetry"));
    retry->setAutoDefault(false);
    connect(retry, &QPushButton::clicked, this, [this] { reload(true); });
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    _body->addWidget(_errorView);

    _message =
        widgets::plainLabel(QString(), _body, {.element = glaze::ThemeElement::Text, .alignment = Qt::AlignCenter});
    _message->setObjectName(QStringLiteral("PlexLiveTvMessage"));
    _body->addWidget(_message);

    _gridPage = new QWidget(_body);
    auto* gridColumn = new QVBoxLayout(_gridPage);
    gridColumn->setContentsMargins(0, 0, 0, 0);
    gridColumn->setSpacing(0);
    _progress = new QProgressBar(_gridPage);
    _progress->setObjectName(QStringLiteral("PlexLiveTvProgress"));
    // A range of 0 to 0 makes the bar a busy indicator, as the length of a load is not known.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(3);
    gridColumn->addWidget(_progress);
    _grid = new LiveChannelGrid(_gridPage);
    _model = new LiveChannelModel(_grid);
    _grid->setModel(_model);
    // The delegate gets its programme line by calling guideLine, and that call also starts the
    // request for a guide not yet held. Guides are thus fetched on demand, not for the whole
    // channel list up front.
    auto* tiles =
        new LiveChannelDelegate([this](const plex::PlexChannel& channel) { return guideLine(channel); }, _grid);
    _grid->setItemDelegate(tiles);
    // A reset replaces the rows, so what the delegate keeps for the old tiles is dropped with
    // them.
    connect(_model, &QAbstractItemModel::modelReset, tiles, [tiles] { tiles->forgetTiles(); });
    connect(_grid, &LiveChannelGrid::channelOpened, this, &PlexLiveTvPanel::openChannelSheet);
    gridColumn->addWidget(_grid, 1);
    _body->addWidget(_gridPage);
    column->addWidget(_body, 1);

    // The first render needs every widget above to exist. With _loading set and no channels it
    // shows the spinner before the first request starts.
    _selectedDvrId.reset();
    _loading = true;
    render();
    start(bootstrap());
}

PlexLiveTvPanel::~PlexLiveTvPanel() = default;

const std::vector<plex::PlexChannel>& PlexLiveTvPanel::channels() const
{
    return _model->channels();
}

void PlexLiveTvPanel::start(QCoro::Task<> task)
{
    // An exception that leaves a task ends in the log. The handler captures the logger instead of
    // the panel, since a task may end after the panel has gone.
    glaze::startGuarded(std::move(task), [logger = _services.logger](const QString& text, std::exception_ptr) {
        if (logger)
            logger->logE(QStringLiteral("[PlexLiveTvPanel] ") + text);
    });
}

void PlexLiveTvPanel::log(const QString& line) const
{
    if (_services.logger)
        _services.logger->logI(QStringLiteral("[PlexLiveTvPanel] ") + line);
}

void PlexLiveTvPanel::snack(const QString& text, int durationMs)
{
    // Without a SnackBars host the text is dropped silently. Otherwise it is masked first, as it
    // may contain an exception's text.
    if (glaze::SnackBars* snacks = glaze::SnackBars::of(this))
        snacks->show(_services.logger ? _services.logger->mask(text) : text, durationMs);
}

qint64 PlexLiveTvPanel::nowMs() const
{
    // The injected clock wins over the system's, so guide times and retry delays follow it when
    // one is given.
    return _services.clock ? _services.clock->nowMs() : QDateTime::currentMSecsSinceEpoch();
}

void PlexLiveTvPanel::reload(bool force)
{
    start(loadDvrsAndChannels(force));
}

QCoro::Task<> PlexLiveTvPanel::bootstrap()
{
    _loading = true;
    _errorText.reset();
    render();
    // The token is read before the load because pictures() uses it when it builds the artwork
    // addresses.
    _token = _service->readToken();
    co_await loadDvrsAndChannels(false);
}

// Fetches the DVRs, settles which one is selected, fetches its channels and puts them in the
// model. Each way out on which the panel still lives clears _loading and _refreshing, renders, and
// then emits loadFinished, so a listener sees the finished state.
QCoro::Task<> PlexLiveTvPanel::loadDvrsAndChannels(bool force)
{
    // The panel can be deleted during either request. The coroutine therefore keeps its own
    // service and server, which also keeps the client reference below valid, and tests self before
    // it uses a member again.
    QPointer<PlexLiveTvPanel> self(this);
    const std::shared_ptr<plex::PlexService> service = _service;
    const plex::PlexServer server = _server;
    log(QStringLiteral("_loadDvrsAndChannels called (force=%1)").arg(force ? u"true" : u"false"));
    _loading = true;
    // A forced reload stays marked when an unforced load starts during it: true || false keeps the
    // button disabled and reading "Reloading".
    _refreshing = _refreshing || force;
    _errorText.reset();
    // Guides and their reference time belong to one load. Clearing them and raising the generation
    // makes guideLine ask afresh, while loadGuide discards answers still on their way.
    _guides.clear();
    _referenceTime.reset();
    const int generation = ++_generation;
    render();

    plex::PlexLiveTvClient& live = service->repository().liveTv();
    std::optional<QString> failure;
    bool clearChannels = false;
    try {
        log(QStringLiteral("Calling listDvrs..."));
        std::vector<plex::PlexDvr> dvrs = co_await live.listDvrs(server);
        if (!self)
            co_return;
        log(QStringLiteral("listDvrs returned %1 DVRs").arg(dvrs.size()));
        // Having no DVR is not an exception, but it is shown as an error, so the user gets the
        // view with the Retry button. Clearing _dvrs also hides the header.
        if (dvrs.empty()) {
            _dvrs.clear();
            _model->setChannels({}, {});
            _loading = _refreshing = false;
            _errorText =
                QStringLiteral("No Plex DVR tuners were detected for this server. Plex Pass with DVR is required.");
            render();
            Q_EMIT loadFinished();
            co_return;
        }
        // The earlier choice is kept while the server still lists it, otherwise the first DVR is
        // taken. With "b" selected and "a" and "c" returned, "a" becomes the choice.
        QString dvrId = _selectedDvrId.value_or(dvrs.front().uuid);
        if (std::none_of(dvrs.begin(), dvrs.end(), [&](const plex::PlexDvr& dvr) { return dvr.uuid == dvrId; }))
            dvrId = dvrs.front().uuid;
        log(QStringLiteral("Calling listChannels with dvrId=%1...").arg(dvrId));
        std::vector<plex::PlexChannel> channels = co_await live.listChannels(server, dvrId, false);
        if (!self)
            co_return;
        log(QStringLiteral("listChannels returned %1 channels").arg(channels.size()));
        log(QStringLiteral("Sorting channels..."));
        sortChannels(channels);
        log(QStringLiteral("Channels sorted, updating state"));
        // The tile that had focus keeps it when its channel is still listed.
        const QModelIndex current = _grid->currentIndex();
        // The id has to be read before setChannels replaces the rows, because the same row may
        // then hold another channel.
        const QString focusedId =
            current.isValid() ? _model->channels()[static_cast<std::size_t>(current.row())].id : QString();
        // The addresses are made while channels is still intact; it is moved into the model below.
        // The two lists match by index.
        std::vector<QString> addresses = pictures(channels);
        _dvrs = std::move(dvrs);
        _selectedDvrId = dvrId;
        _model->setChannels(std::move(channels), std::move(addresses));
        // The search uses the model's list because the local one has been moved from. If the
        // focused channel is gone, or none had focus, row 0 becomes current.
        const auto& listed = _model->channels();
        const auto kept = std::find_if(listed.begin(), listed.end(),
                                       [&](const plex::PlexChannel& channel) { return channel.id == focusedId; });
        if (!listed.empty())
            _grid->setCurrentIndex(_model->index(kept == listed.end() ? 0 : static_cast<int>(kept - listed.begin())));
        _loading = _refreshing = false;
        // When loads overlap, just the newest sets the time from which guides are asked.
        if (generation == _generation)
            _referenceTime = QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC);
        log(QStringLiteral("State updated successfully"));
    } catch (const plex::PlexLiveTvDisabledException& error) {
        failure = formatLiveTvDisabled(error);
        // These two errors come from live TV itself, so the old channels are dropped and render
        // shows the error view.
        clearChannels = true;
    } catch (const plex::PlexLiveTvEndpointException& error) {
        failure = formatLiveTvError(error);
        clearChannels = true;
    } catch (...) {
        // Other failures keep the channels already listed. render shows the error view just for an
        // empty list, so after a failed reload the grid stays usable.
        failure = QStringLiteral("Failed to load Plex Live TV: ") + glaze::describeException(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        _errorText = _services.logger ? _services.logger->mask(*failure) : *failure;
        if (clearChannels)
            _model->setChannels({}, {});
        _loading = _refreshing = false;
    }
    render();
    Q_EMIT loadFinished();
}

std::vector<QString> PlexLiveTvPanel::pictures(const std::vector<plex::PlexChannel>& channels) const
{
    std::vector<QString> addresses;
    addresses.reserve(channels.size());
    for (const plex::PlexChannel& channel : channels) {
        const std::optional<QUrl> address = plex::plexArtworkUrl(channel.thumb, _server, _token);
        // A channel without a usable picture gets an empty string rather than being skipped, which
        // would shift the later addresses onto the wrong channels.
        addresses.push_back(address ? address->toString(QUrl::FullyEncoded) : QString());
    }
    return addresses;
}

void PlexLiveTvPanel::render()
{
    // The panel moves focus only when it (or its page) has it: never away from a sheet open over it.
    QWidget* current = QApplication::focusWidget();
    // This is read before any visibility changes, since hiding a focused widget moves focus. No
    // focus at all, or focus on a hidden widget, also counts as the panel's, so that keys find a
    // target.
    const bool hadFocus = !current || current == parentWidget() || isAncestorOf(current) || !current->isVisible();
    _header->setVisible(!_dvrs.empty());
    renderDvrSelector();
    _reload->setEnabled(!_refreshing);
    _reload->setText(_refreshing ? QStringLiteral("⏳ Reloading") : QStringLiteral("⟳ Reload"));
    const bool noChannels = _model->channels().empty();
    QWidget* shown = _gridPage;
    // The order of the cases matters. A first load has no channels and no error, so it shows the
    // spinner. A reload with channels listed passes the tests on noChannels and keeps the grid,
    // with the busy bar above it. An error is tested before the empty DVR list, so its own text
    // wins over the general message.
    if (_loading && noChannels && !_errorText) {
        shown = _spinner;
    } else if (_errorText && noChannels) {
        _errorLabel->setText(*_errorText);
        shown = _errorView;
    } else if (_dvrs.empty()) {
        _message->setText(QStringLiteral("No Plex DVR tuners were detected for this server."));
        shown = _message;
    } else if (noChannels) {
        _message->setText(QStringLiteral("No channels were returned for this tuner. Try refreshing."));
        shown = _message;
    }
    _body->setCurrentWidget(shown);
    // The bar sits inside the grid page, so it is seen just when a load runs over a grid already
    // shown.
    _progress->setVisible(_loading);
    if (!hadFocus)
        return;
    // The grid and the Retry button can take focus. The spinner and the message have nothing to
    // operate, so focus is not moved for them.
    if (shown == _gridPage)
        _grid->setFocus(Qt::OtherFocusReason);
    else if (shown == _errorView)
        _errorView->findChild<QPushButton*>(QStringLiteral("PlexLiveTvRetry"))->setFocus(Qt::OtherFocusReason);
}

void PlexLiveTvPanel::renderDvrSelector()
{
    const bool several = _dvrs.size() > 1;
    _dvrChoice->setVisible(several);
    _dvrName->setVisible(!several);
    // The code below falls back to the first DVR, which an empty list does not have.
    if (_dvrs.empty())
        return;
    const QString selected = _selectedDvrId.value_or(_dvrs.front().uuid);
    const auto shown =
        std::find_if(_dvrs.begin(), _dvrs.end(), [&](const plex::PlexDvr& dvr) { return dvr.uuid == selected; });
    // A selected id that is not in the list shows the first DVR's name instead.
    const QString name = (shown == _dvrs.end() ? _dvrs.front() : *shown).name;
    _dvrName->setText(name);
    _dvrChoice->setText(name + QStringLiteral("  ▾"));
}

QCoro::Task<> PlexLiveTvPanel::askForDvr()
{
    QPointer<PlexLiveTvPanel> self(this);
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    if (!navigator)
        co_return;
    auto* dialog = new PlexDialog(QStringLiteral("Choose a DVR"));
    dialog->setObjectName(QStringLiteral("PlexDvrChooser"));
    for (const plex::PlexDvr& dvr : _dvrs) {
        auto* row = new QPushButton(dvr.name, dialog);
        row->setObjectName(QStringLiteral("PlexDvr_") + dvr.uuid);
        row->setAutoDefault(false);
        // The button carries its own copy of the id, since a load may replace _dvrs while the
        // dialog is open.
        connect(row, &QPushButton::clicked, dialog, [dialog, id = dvr.uuid] { dialog->finish(id); });
        dialog->body()->addWidget(row);
    }
    const QVariant chosen = co_await navigator->showDialog(dialog, {}, QStringLiteral("PlexDvrChooser"));
    // An invalid value means the dialog closed without a choice. The panel may also have gone
    // meanwhile, so it is tested before the call.
    if (self && chosen.isValid())
        chooseDvr(chosen.toString());
}

void PlexLiveTvPanel::chooseDvr(const QString& id)
{
    const bool listed =
        std::any_of(_dvrs.begin(), _dvrs.end(), [&](const plex::PlexDvr& dvr) { return dvr.uuid == id; });
    // The id is checked against the present list, which may have changed while the dialog was
    // open. Choosing the DVR already selected starts no load.
    if (!listed || _selectedDvrId == id)
        return;
    // The choice is stored first because the load reads _selectedDvrId to decide whose channels to
    // fetch.
    _selectedDvrId = id;
    reload(false);
}

std::optional<QString> PlexLiveTvPanel::guideDvrId() const
{
    if (_selectedDvrId)
        return _selectedDvrId;
    if (!_dvrs.empty())
        return _dvrs.front().uuid;
    return std::nullopt;
}

// Answers at once from the guides held and never waits. A channel not yet asked for starts a
// request and normally reads as loading; when the answer arrives, loadGuide repaints the grid and
// this is called again. Without a DVR or a cache key the line stays blank and nothing is asked.
GuideLine PlexLiveTvPanel::guideLine(const plex::PlexChannel& channel)
{
    const std::optional<QString> dvrId = guideDvrId();
    if (!dvrId)
        return {};
    const std::optional<QString> key = channelGuideCacheKey(channel, *dvrId);
    if (!key)
        return {};
    const qint64 now = nowMs();
    auto found = _guides.find(*key);
    // A failed guide is asked for again once kGuideRetryMs has passed since the failure. No timer
    // does this: the retry happens when the tile next asks for its line.
    const bool ask = found == _guides.end() ||
                     (found->state == GuideEntry::State::Failed && now - found->failedAtMs >= kGuideRetryMs);
    if (ask) {
        // Guides of one load share a reference time, so their programmes start from the same
        // moment whenever a tile first appears.
        if (!_referenceTime)
            _referenceTime = QDateTime::fromMSecsSinceEpoch(now, Qt::UTC);
        // The entry goes in before the request starts, so repaints during the request find it and
        // do not ask again.
        _guides.insert(*key, GuideEntry{});
        start(loadGuide(*key, channel, *dvrId, *_referenceTime, _generation));
        // The insertion can make the old iterator invalid, and the task runs at once up to its
        // first wait, so it may already have stored a result. The entry is therefore looked up
        // anew.
        found = _guides.find(*key);
    }
    if (found == _guides.end())
        return {};
    switch (found->state) {
        case GuideEntry::State::Pending:
            return GuideLine{GuideLine::Kind::Loading, {}};
        case GuideEntry::State::Failed:
            return GuideLine{GuideLine::Kind::Failed, {}};
        case GuideEntry::State::Done:
            break;
    }
    if (found->programs.empty())
        return GuideLine{GuideLine::Kind::Empty, {}};
    // The pair is worked out from the time of this call, not from when the guide was loaded, so a
    // later repaint moves on to the next programme without a request.
    return GuideLine{GuideLine::Kind::Programs,
                     nowAndNext(found->programs, QDateTime::fromMSecsSinceEpoch(now, Qt::UTC))};
}

// The arguments are taken by value because the request outlives the tile's call, and with it the
// channel reference passed to guideLine.
QCoro::Task<> PlexLiveTvPanel::loadGuide(QString key, plex::PlexChannel channel, QString dvrId, QDateTime reference,
                                         int generation)
{
    QPointer<PlexLiveTvPanel> self(this);
    const std::shared_ptr<plex::PlexService> service = _service;
    const plex::PlexServer server = _server;
    GuideEntry entry;
    try {
        entry.programs = co_await service->repository().liveTv().getChannelGuide(server, std::move(channel), reference,
                                                                                 std::move(dvrId));
        // nowAndNext gets the programmes in order of start; those that start together keep the
        // order of the answer.
        std::stable_sort(
            entry.programs.begin(), entry.programs.end(),
            [](const plex::PlexProgram& a, const plex::PlexProgram& b) { return a.beginsAt < b.beginsAt; });
        entry.state = GuideEntry::State::Done;
    } catch (...) {
        // A failure is kept as a state and not thrown, so the tile can show it and guideLine can
        // time the retry.
        entry.state = GuideEntry::State::Failed;
    }
    // An answer from an earlier load is dropped: asked for in generation 3, it no longer counts
    // once a reload has made it 4. Storing it could put old data into the cache the reload has
    // cleared.
    if (!self || generation != self->_generation)
        co_return;
    // The time is set for successes too, but guideLine reads it just for failed entries.
    entry.failedAtMs = self->nowMs();
    self->_guides.insert(key, std::move(entry));
    self->_grid->viewport()->update();
}

void PlexLiveTvPanel::openChannelSheet(int row)
{
    if (row < 0 || row >= static_cast<int>(_model->channels().size()))
        return;
    // The sheet works on copies, so a reload that replaces the channels while it is open does not
    // change what it shows or plays.
    ChannelSheetArguments arguments{
        _model->channels()[static_cast<std::size_t>(row)], _service, _server, _selectedDvrId, _token, _services};
    log(QStringLiteral("Opening the channel sheet of ") + arguments.channel.title);
    // The lambda captures nothing and takes its state as parameters. The coroutine keeps
    // parameters alive, whereas captures would go with the temporary lambda while the sheet is
    // still open.
    start([](QPointer<PlexLiveTvPanel> self, ChannelSheetArguments sheet) -> QCoro::Task<> {
        // Copied first, because sheet is moved away on the next line and the channel is needed
        // after the wait.
        const plex::PlexChannel channel = sheet.channel;
        const bool play = co_await showChannelSheet(self, std::move(sheet));
        if (self && play)
            self->playChannel(channel);
    }(QPointer<PlexLiveTvPanel>(this), std::move(arguments)));
}

void PlexLiveTvPanel::playChannel(const plex::PlexChannel& channel)
{
    // The play needs a definite DVR id. Unlike guideLine, this takes no fallback from the list.
    if (!_selectedDvrId) {
        snack(QStringLiteral("No DVR/tuner available to play this channel."), kNoDvrSnackMs);
        return;
    }
    // A second press while the tune runs would tune the channel twice.
    if (_tuning) {
        log(QStringLiteral("Play ignored: a tune is running"));
        return;
    }
    // The flag is set before the task starts, as the task runs at once up to its first wait.
    // tuneAndPlay clears it on failure and on success.
    _tuning = true;
    start(tuneAndPlay(channel, *_selectedDvrId));
}

QCoro::Task<> PlexLiveTvPanel::tuneAndPlay(plex::PlexChannel channel, QString dvrId)
{
    QPointer<PlexLiveTvPanel> self(this);
    // What the play needs outlives the panel: a page closed during the tune still plays and records the channel,
    // as long as its window lives.
    const std::shared_ptr<plex::PlexService> service = _service;
    const plex::PlexServer server = _server;
    const QString providerName = _providerName;
    const PlexUiServices services = _services;
    // The window stands for the player's surroundings: the flow goes on without the panel but
    // stops once the window has gone.
    const QPointer<QWidget> windowView = window();
    // The references point to locals of this coroutine, which live as long as the lambda does.
    const auto debug = [&services, &windowView](const QString& line) {
        if (windowView && services.logger)
            services.logger->logD(line);
    };
    // The server is remembered before the tune, so it stays the last one used even if the channel
    // fails to start.
    service->saveLastServerId(server.clientIdentifier);
    if (services.logger)
        util::showToastFor(*services.logger, QStringLiteral("Loading ") + channel.title + QStringLiteral("…"),
                           kLoadingToastMs);
    std::exception_ptr failure;
    try {
        plex::PlexStream stream = co_await service->repository().liveTv().playChannel(server, channel, dvrId);
        if (!windowView)
            co_return;
        // Throwing here sends a window without a player down the same path as a failed tune, so
        // the user is told in the same way.
        if (!services.playLive)
            throw std::runtime_error("live playback is not available in this window");
        co_await services.playLive(channel, dvrId, providerName, server, service, std::move(stream));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        const QString text =
            QStringLiteral("Failed to start %1: %2").arg(channel.title, glaze::describeException(failure));
        debug(text);
        // With the panel still there, the flag is cleared so that the channel can be tried again,
        // and the error is shown. Without it the log line is all that remains.
        if (self) {
            self->_tuning = false;
            self->snack(text);
        }
        co_return;
    }
    // A visit is recorded once playLive has completed without an error, so a channel that failed
    // to start does not enter the history. An exception while recording is logged and goes no
    // further, because the channel is already playing.
    if (windowView && services.globals) {
        try {
            recordPlexLiveVisit(*services.globals,
                                plex::plexLiveHistoryEntry(
                                    channel, server.clientIdentifier, dvrId, providerName,
                                    services.clock ? services.clock->nowMs() : QDateTime::currentMSecsSinceEpoch()));
        } catch (const std::exception& error) {
            debug(QStringLiteral("[PlexLiveTvPanel] Failed to record history: ") + QString::fromUtf8(error.what()));
        }
    }
    if (!self)
        co_return;
    // The flag is cleared before the signal, since played makes the page close and the panel may
    // go with it. Nothing may touch self after the emit.
    self->_tuning = false;
    Q_EMIT self->played();
}

}  // namespace korvid::plex_ui
