/*
 * Shows the channels of one playlist and plays the chosen one beneath the window's own widgets.
 * The constructor builds three stacked views (loading, failure, ready) and starts loadChannels,
 * which ends by turning the stack to one of the last two. From then on _selected and _cardFocused
 * decide which row is highlighted and how keys are read, since the list view takes no focus
 * itself. Playing puts an overlay over the page and hides the content; while _overlay is set,
 * painting and key handling follow other rules, until the queued dismissal restores the list.
 */
#include "app/onboarding/free_streams_preview_page.h"

#include "app/caches/file_cache_manager.h"
#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"
#include "app/onboarding/free_streams_channel_list.h"
#include "app/onboarding/free_streams_channels.h"
#include "app/onboarding/free_streams_playback_overlay.h"
#include "app/onboarding/free_streams_save_card.h"
#include "app/onboarding/free_streams_saving.h"
#include "app/onboarding/free_streams_views.h"
#include "app/onboarding/source_forms.h"
#include "app/sources/playable_address.h"
#include "app/widgets/focus_helpers.h"
#include "app/widgets/plain_label.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace korvid::onboarding {

FreeStreamsPreviewPage::FreeStreamsPreviewPage(SourceForms& forms, PlaylistView view, QWidget* parent)
    : QWidget(parent), _forms(forms), _view(std::move(view))
{
    setObjectName(QStringLiteral("FreeStreamsPreviewPage"));
    setFocusPolicy(Qt::StrongFocus);
    widgets::focus_helpers::createShortcutsWidget(this);

    // The order of the pages matters: showError and loadChannels switch by number, 0 for loading,
    // 1 for failure and 2 for the ready view.
    _content = new QStackedWidget(this);
    _content->addWidget(widgets::plainLabel(QStringLiteral("Loading..."), _content,
                                            {.element = glaze::ThemeElement::Caption, .alignment = Qt::AlignCenter}));

    _content->addWidget(failureView(QStringLiteral("We could not preview this playlist."), _errorDetail, _content));

    auto* ready = new QWidget(_content);
    auto* readyColumn = new QVBoxLayout(ready);
    _card = new FreeStreamsSaveCard(forms, *_view.playlist, ready);
    readyColumn->addWidget(_card);
    readyColumn->addSpacing(12);
    _model = new FreeStreamsChannelModel(this);
    _list = new QListView(ready);
    _list->setObjectName(QStringLiteral("FreeStreamsChannels"));
    _list->setModel(_model);
    _list->setItemDelegate(new FreeStreamsChannelDelegate(_list));
    // Lets the view take the height of one row for the whole list, so the delegate must give every
    // row the same height.
    _list->setUniformItemSizes(true);
    // With no focus on the list, key presses reach keyPressEvent of the page, which moves the
    // selection itself. The highlight comes from the model, so the view's own selection is off as
    // well.
    _list->setFocusPolicy(Qt::NoFocus);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows are as wide as the list and elide their text: there is nothing to scroll to sideways.
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->viewport()->setAutoFillBackground(false);
    readyColumn->addWidget(_list, 1);
    _content->addWidget(ready);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        select(index.row());
        playEntry(index.row());
    });
    // Covers focus leaving the card by any way other than the Down key, for which keyPressEvent
    // has already cleared the flag. The row highlight then returns to where it was.
    connect(_card, &FreeStreamsSaveCard::focusChanged, this, [this](bool hasFocus) {
        if (!hasFocus && _cardFocused) {
            _cardFocused = false;
            _model->setHighlighted(_selected);
        }
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(_content);
    // With no start service nothing is loaded and the page stays on its loading view.
    if (_forms.services().start)
        _forms.services().start(loadChannels());
}

QString FreeStreamsPreviewPage::errorText() const
{
    // The label is read only after a failure, so callers get an empty string while loading or
    // ready.
    return _phase == Phase::Failed ? _errorDetail->text() : QString();
}

// Runs across a suspension during which the page or the forms may go away. What the code needs
// before and just after the wait is therefore held in locals, and members are touched again only
// once both are known to be alive.
QCoro::Task<> FreeStreamsPreviewPage::loadChannels()
{
    QPointer<FreeStreamsPreviewPage> self(this);
    SourceForms& forms = _forms;
    const FreeStreamsPlaylist playlist = *_view.playlist;
    const Logger& log = forms.logger();
    const glaze::Lifetime::Watch lifetime = forms.lifetime();
    std::vector<m3u::PlaylistEntry> entries;
    QString failure;
    try {
        HttpHeaders headers;
        for (const auto& [name, value] : forms.globals().defaultHeaders)
            headers.insert(name, value);
        entries = co_await loadFreePlaylistChannels(forms.generalCache(), log, forms.globals().clock(),
                                                    std::move(headers), playlist);
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
    }
    // Must come before any use of log, which belongs to the forms, and before any member access,
    // which needs the page.
    if (lifetime.ended() || !self)
        co_return;
    if (!failure.isEmpty()) {
        log.logW(QStringLiteral("Error loading playlist %1: %2 - ").arg(playlist.fileName, failure));
        showError(failure);
        co_return;
    }
    _phase = Phase::Ready;
    _model->setEntries(std::move(entries));
    // The inner max keeps the upper bound at 0 for an empty playlist; rowCount() - 1 would be -1
    // there, and std::clamp is undefined when the upper bound is below the lower one.
    _selected = std::clamp(_selected, 0, std::max(0, _model->rowCount() - 1));
    _model->setHighlighted(_selected);
    _content->setCurrentIndex(2);
}

void FreeStreamsPreviewPage::showError(const QString& message)
{
    _phase = Phase::Failed;
    _errorDetail->setText(message);
    _content->setCurrentIndex(1);
}

// Moves the selection to the nearest existing row: with 10 rows, index 12 becomes 9 and -3 becomes
// 0. While the card has the focus the row is remembered but not highlighted, which the model is
// told with -1.
void FreeStreamsPreviewPage::select(int index)
{
    if (_model->rowCount() == 0)
        return;
    _selected = std::clamp(index, 0, _model->rowCount() - 1);
    _model->setHighlighted(_cardFocused ? -1 : _selected);
    const QModelIndex item = _model->index(_selected);
    // After the key is handled: the row's real rectangle is brought into view.
    QMetaObject::invokeMethod(
        this,
        [this, item = QPersistentModelIndex(item)] {
            // The model may have changed between queueing and running; the persistent index then
            // turns invalid instead of pointing at another row.
            if (item.isValid())
                _list->scrollTo(item, QAbstractItemView::EnsureVisible);
        },
        Qt::QueuedConnection);
}

// Checks the entry, then replaces any current overlay with a new one that is given everything it
// needs to play. A refused address only shows a toast and leaves the page as it was.
void FreeStreamsPreviewPage::playEntry(int index)
{
    const auto& entries = _model->entries();
    if (index < 0 || index >= static_cast<int>(entries.size()))
        return;
    const m3u::PlaylistEntry& entry = entries[static_cast<std::size_t>(index)];
    const QString url = entry.link.trimmed();
    const Logger& log = _forms.logger();
    if (url.isEmpty()) {
        util::showToastLong(log, QStringLiteral("This channel does not include a playable stream URL."));
        return;
    }
    if (!isPlayableAddress(url)) {
        util::showToastLong(log, QStringLiteral("This channel cannot be played: only http, https, rtsp, rtp, udp, "
                                                "rtmp and mms addresses are allowed."));
        return;
    }
    const FreeStreamsPlaylist& playlist = *_view.playlist;
    // The source it plays under is not put into the registry: playing does not keep the playlist.
    const ProviderDetails details = freePlaylistRecord(playlist.providerDisplayName(), playlist.downloadUrl);
    if (_overlay)
        _overlay->deleteLater();
    FreeStreamsPlayback playback{FreeStreamsChannelModel::titleOf(entry, index), url, details, _view.languageName,
                                 playlist.countryName};
    _overlay = new FreeStreamsPlaybackOverlay(
        _forms, std::move(playback), [this] { dismissPlaybackOverlay(); }, this);
    // The overlay is in no layout, so it is sized by hand here and again in resizeEvent.
    _overlay->setGeometry(rect());
    _overlay->show();
    _overlay->raise();
    // The video plays beneath the UI: the list steps aside and the page turns transparent.
    _content->hide();
    update();
}

void FreeStreamsPreviewPage::dismissPlaybackOverlay()
{
    // The key or click that closed the overlay finishes first, so it has no other effect.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (_overlay)
                _overlay->deleteLater();
            // Cleared at once rather than when the deferred deletion happens, because paintEvent
            // and keyPressEvent test this pointer to choose their mode.
            _overlay = nullptr;
            _content->show();
            update();
        },
        Qt::QueuedConnection);
}

// The checks run from the most to the least special state: overlay open, Back, no rows, card
// focused, then the list. Keys the card ignores bubble up to here, which is how Down leaves it.
void FreeStreamsPreviewPage::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool back = glaze::isBackKey(*event, focusWidget());
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    if (_overlay) {
        // Back and the arrows close the overlay and do nothing else.
        if (back || arrow) {
            // Repeats of a held key are swallowed without closing, so a key still held from moving
            // through the list does not end the overlay.
            if (!event->isAutoRepeat())
                _overlay->closeOverlay();
            return;
        }
        event->ignore();
        return;
    }
    // Back is left to the form shortcuts around the page.
    if (back) {
        event->ignore();
        return;
    }
    // True while loading, after a failure and for an empty playlist alike.
    if (_model->rowCount() == 0) {
        // Nothing to walk: Up and Down stay here rather than move on to the save card.
        if (key != Qt::Key_Up && key != Qt::Key_Down)
            event->ignore();
        return;
    }
    if (_cardFocused) {
        if (key == Qt::Key_Down) {
            // Cleared before the focus moves, so the card's focusChanged(false) finds nothing to
            // do, and so select(0) highlights the row instead of passing -1.
            _cardFocused = false;
            setFocus(Qt::OtherFocusReason);
            select(0);
            return;
        }
        if (key == Qt::Key_Up)
            return;
        event->ignore();
        return;
    }
    if (key == Qt::Key_Down) {
        if (_selected < _model->rowCount() - 1)
            select(_selected + 1);
        return;
    }
    if (key == Qt::Key_Up) {
        if (_selected > 0) {
            select(_selected - 1);
        } else {
            // Up from the first row hands over to the card. _selected stays 0, and the highlight
            // is removed so that only one place looks focused.
            _cardFocused = true;
            _model->setHighlighted(-1);
            _card->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (glaze::isActivateKey(key, glaze::SpaceKey::Activates)) {
        // Holding the key down plays the channel once.
        if (!event->isAutoRepeat())
            playEntry(_selected);
        return;
    }
    event->ignore();
}

void FreeStreamsPreviewPage::paintEvent(QPaintEvent*)
{
    // Transparent while a channel plays, so the video beneath the UI fills the window around the panel.
    if (_overlay)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), glaze::Theme::of(this).colours().surface);
}

void FreeStreamsPreviewPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_overlay)
        _overlay->setGeometry(rect());
}

}  // namespace korvid::onboarding
