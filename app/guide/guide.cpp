/*
 * Assembles the guide screen and keeps its parts in step. _state holds the chosen source, channel,
 * programme index and mode; draw() settles the channel, lays out the parts and hands the choice to
 * the shared focus model, which the rows, the hint and the pane were given at construction.
 * setMode() switches between the live TV parts and a stream grid that is created on first use.
 * Show and hide events tell a page laid over the guide from the guide's own removal, since only
 * the latter resets focus and video size.
 */
#include "app/guide/guide.h"

#include "app/foundation/globals.h"
#include "app/guide/category_hint.h"
#include "app/guide/channel_info_pane.h"
#include "app/guide/guide_geometry.h"
#include "app/guide/guide_header.h"
#include "app/guide/guide_rows.h"
#include "app/guide/guide_stream_grid.h"
#include "app/guide/guide_toolbar.h"
#include "app/guide/list_focus_model.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"

#include <QHideEvent>
#include <QPainter>
#include <QPointer>

#include <utility>

namespace korvid::guide {

namespace {

constexpr int kTopMargin = 5;
constexpr int kHintHeight = 30;

}  // namespace

int GuideState::getChannelIndex(const QString& source, const QString& streamId,
                                const std::vector<GuideChannel>& channels)
{
    for (int i = 0; i < static_cast<int>(channels.size()); ++i) {
        const GuideChannel& row = channels[static_cast<size_t>(i)];
        // Source and id must both match, because an id is looked up within its source. Ids are
        // compared as text, so "7" matches stream 7 but "07" does not. The first match wins, and
        // -1 means no row.
        if (row.source == source && QString::number(row.channel.streamId) == streamId)
            return i;
    }
    return -1;
}

Guide::Guide(GuideServices services, QWidget* parent)
    : QWidget(parent), _services(std::move(services)), _focus(new ListFocusModel(this))
{
    setObjectName(QStringLiteral("Guide"));
    setFocusPolicy(Qt::StrongFocus);
    _toolbar = new GuideToolbar(this);
    _header = new GuideHeader(
        _services.clock,
        [this] {
            if (_services.requestRebuild)
                _services.requestRebuild();
        },
        this);
    // These parts receive the member _services, not the constructor argument, which has been moved
    // from. The focus model already exists at this point, as the initializer list creates it.
    _rows = new GuideRows(_services, *_focus, this);
    _hint = new CategoryHint(_services, *_focus, this);
    _pane = new ChannelInfoPane(_services, *_focus, this);
    // The key goes into the focus model instead of straight to the pane, which prefers the
    // alternate focus over the channel id when it looks up what to show.
    connect(_toolbar, &GuideToolbar::entryFocused, this,
            [this](const QString& key) { _focus->setAlternateFocus(key); });
    connect(_toolbar, &GuideToolbar::modeChosen, this, &Guide::setMode);
    connect(_toolbar, &GuideToolbar::searchChosen, this, [this] {
        if (_services.openSearch)
            _services.openSearch();
    });
    connect(_toolbar, &GuideToolbar::favoritesChosen, this, [this] {
        if (_services.openFavorites)
            _services.openFavorites();
    });
    if (_services.askMenuButton) {
        // The answer may arrive after the guide is gone, so the callback holds a QPointer and does
        // nothing once that has become null.
        _services.askMenuButton([self = QPointer<Guide>(this)](bool usable) {
            if (self)
                self->_menuButtonUsable = usable;
        });
    }
}

Guide::~Guide() = default;

void Guide::setCurrentChannelId()
{
    Globals& globals = _services.globals;
    // History fills in only an empty choice, so a channel already chosen is not replaced by the
    // last one played.
    if (_state.currentChannelId.isEmpty() && !globals.channelHistory.empty()) {
        const XChannelHistory& last = globals.channelHistory.back();
        _state.currentSource = last.providerName;
        _state.currentChannelId = QString::number(last.channel.streamId);
    }
    if (!_services.listsChannel || !_services.firstChannel)
        return;
    const bool favoritesOnly = globals.prefs().getBool(QStringLiteral("show_favorites_only"));
    bool ok = false;
    const qint64 current = _state.currentChannelId.toLongLong(&ok);
    // An empty id fails the number conversion and so falls through to the first channel, just like
    // a channel that the favourites filter leaves out. If there is no first channel either, the
    // state stays unchanged.
    if (ok && _services.listsChannel(favoritesOnly, _state.currentSource, current))
        return;
    if (const std::optional<GuideChannel> first = _services.firstChannel(favoritesOnly)) {
        _state.currentSource = first->source;
        _state.currentChannelId = QString::number(first->channel.streamId);
    }
}

void Guide::draw()
{
    // This has to come first, because setData() below passes on the source and id that it settles.
    setCurrentChannelId();
    _header->refresh();
    _toolbar->setMode(_state.mode);
    layoutParts();
    _focus->setData(_state.currentSource, _state.currentChannelId, _state.programIndex);
    if (_focus->currentChannelId().isEmpty())
        _pane->showKey({}, {}, _state.programIndex);
}

void Guide::guideRebuild(bool all)
{
    if (all) {
        _header->refresh();
        _rows->refreshProgrammes();
        if (isVisible())
            draw();
        return;
    }
    // The lighter rebuild only settles the channel and updates the focus model; header, programmes
    // and layout are left alone.
    _state.toolbarFocused = false;
    setCurrentChannelId();
    _focus->setData(_state.currentSource, _state.currentChannelId, _state.programIndex);
    // Keys are claimed only while the guide is visible and the stream grid is not shown, so a
    // rebuild does not pull them away from the grid.
    if (isVisible() && !streamGridShown())
        setFocus(Qt::OtherFocusReason);
}

void Guide::setMode(GuideMode mode)
{
    _state.mode = mode;
    _state.toolbarFocused = false;
    _toolbar->setMode(mode);
    if (mode == GuideMode::LiveTv) {
        if (_grid)
            _grid->showCategories();
        setFocus(Qt::OtherFocusReason);
        draw();
        return;
    }
    // The grid is created once and kept; later switches between modes only change its type.
    if (!_grid) {
        _grid = new GuideStreamGrid(
            _services,
            [this](const QString& name, const QString& plot, const QString& picture) {
                _pane->showPosted(name, plot, picture);
            },
            this);
    }
    _grid->setType(mode);
    // Layout also makes the grid visible, so it must run before takeFocus(): a hidden Qt widget
    // cannot take the keyboard focus.
    layoutParts();
    setFocus(Qt::OtherFocusReason);
    _grid->takeFocus();
}

void Guide::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored, and must not reset the guide's focus.
    if (event->spontaneous())
        return;
    // The flag is read and cleared in one step, so the next show counts as a fresh one unless a
    // page covers the guide again.
    if (std::exchange(_coveredByPage, false)) {
        // Back from a page: the navigator gives the keys back to what had them (a toolbar entry, a poster).
        draw();
        return;
    }
    _state.toolbarFocused = false;
    draw();
    if (streamGridShown() && _grid)
        _grid->takeFocus();
    setFocus(Qt::OtherFocusReason);
}

void Guide::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (event->spontaneous())
        return;
    // A page pushed over the main screen hides the guide with it, yet the guide stays the body and keeps its video
    // hole and its focus for the way back; only the guide's own hide (it left the body) gives the whole window back
    // to the video.
    _coveredByPage = !isHidden();
    // isHidden() is true only after an explicit hide of this widget; when an ancestor disappears
    // it stays false, which is how a covering page is recognised.
    if (_coveredByPage)
        return;
    _state.toolbarFocused = false;
    // The host keeps a resized video as it is.
    if (_services.resizeVideoFull)
        _services.resizeVideoFull();
}

void Guide::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Layout runs first so that the header and rows refresh with their new sizes.
    layoutParts();
    _header->refresh();
    _rows->refreshProgrammes();
}

void Guide::layoutParts()
{
    const QSize window = size();
    // The top row takes 30 percent of the height. At 720 pixels top is 216 and the list starts at
    // 216 + 10 = 226. Below a height of 10 the pane is hidden and the list starts at 0.
    const int top = static_cast<int>(0.3 * window.height());
    const int videoWidth = static_cast<int>(guide_geometry::getRoughVideoWidth(window));
    const bool topRow = window.height() >= 10;
    _pane->setVisible(topRow);
    _pane->setGeometry(videoWidth + 30, kTopMargin, std::max(0, window.width() - videoWidth - 40), top);
    const int listTop = topRow ? top + 2 * kTopMargin : 0;
    const int listWidth = std::max(0, window.width() - guide_geometry::kToolbarWidth - guide_geometry::kRightMargin);
    const int left = GuideToolbar::kWidth;
    _toolbar->setGeometry(0, listTop, GuideToolbar::kWidth, std::max(0, window.height() - listTop));
    // The rows get what the header and hint leave over. The lower bound of 0 prevents negative
    // sizes in a very small window.
    const int rowsHeight = std::max(0, window.height() - listTop - guide_geometry::kHeaderHeight - kHintHeight);
    const bool grid = streamGridShown();
    _header->setVisible(!grid);
    _rows->setVisible(!grid);
    _hint->setVisible(!grid);
    _header->setGeometry(left, listTop, listWidth, guide_geometry::kHeaderHeight);
    _rows->setGeometry(left, listTop + guide_geometry::kHeaderHeight, listWidth, rowsHeight);
    _hint->setGeometry(left, listTop + guide_geometry::kHeaderHeight + rowsHeight, listWidth, kHintHeight);
    if (_grid) {
        _grid->setVisible(grid);
        // The grid covers the combined area of header, rows and hint, which are hidden while it
        // shows.
        _grid->setGeometry(left, listTop, listWidth, std::max(0, window.height() - listTop));
    }
}

void Guide::paintEvent(QPaintEvent*)
{
    // The top left stays clear: the native video shows through it.
    QPainter painter(this);
    // This must give the same value as listTop in layoutParts(); a smaller one would paint black
    // over the video area, a larger one would leave a strip unpainted.
    const int listTop = height() >= 10 ? static_cast<int>(0.3 * height()) + 2 * kTopMargin : 0;
    painter.fillRect(QRect(0, listTop, width(), height() - listTop), Qt::black);
}

}  // namespace korvid::guide
