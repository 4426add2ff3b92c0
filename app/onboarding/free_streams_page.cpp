/*
 * Shows the free playlists as a list of tiles and turns keys and clicks into selection, preview
 * and header actions. The constructor builds three stacked views and starts the load, which ends
 * in either the failure view or the catalogue. The focus lives in three fields, the selected tile,
 * whether the header has the focus and which header control is chosen; after a change they are
 * pushed to the model, which the list displays. Opening a tile pushes a preview page and waits for
 * its result, so code after each wait must check that this page still exists.
 */
#include "app/onboarding/free_streams_page.h"

#include "app/caches/file_cache_manager.h"
#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"
#include "app/onboarding/free_streams_preview_page.h"
#include "app/onboarding/free_streams_repository.h"
#include "app/onboarding/free_streams_tiles.h"
#include "app/onboarding/free_streams_views.h"
#include "app/onboarding/source_forms.h"
#include "app/widgets/focus_helpers.h"
#include "app/widgets/plain_label.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace korvid::onboarding {

namespace {

// The C locale and an unspecified territory become empty codes, so resolveLocale sees "not known"
// instead of a made-up language or country.
LocaleCodes codesOf(const QLocale& locale)
{
    const QString language =
        locale.language() == QLocale::C ? QString() : QLocale::languageToCode(locale.language(), QLocale::ISO639Part1);
    const QString country =
        locale.territory() == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(locale.territory());
    return {language, country};
}

}  // namespace

FreeStreamsPage::FreeStreamsPage(SourceForms& forms, QWidget* parent) : QWidget(parent), _forms(forms)
{
    setObjectName(QStringLiteral("FreeStreamsPage"));
    setFocusPolicy(Qt::StrongFocus);
    widgets::focus_helpers::createShortcutsWidget(this);

    // The order of the addWidget calls fixes the indexes used elsewhere: 0 loading, 1 failure, 2
    // the list. errorText(), showError() and showCatalogue() depend on it.
    _content = new QStackedWidget(this);
    _content->addWidget(widgets::plainLabel(QStringLiteral("Loading..."), _content,
                                            {.element = glaze::ThemeElement::Caption, .alignment = Qt::AlignCenter}));
    _content->addWidget(failureView(QStringLiteral("Unable to load free streams."), _errorDetail, _content));

    _model = new FreeStreamsTileModel(
        [&forms](const QString& url) { return FreeStreamsRepository::isPlaylistSaved(forms.globals().pds, url); },
        this);
    _list = new QListView(_content);
    _list->setObjectName(QStringLiteral("FreeStreamsTiles"));
    _list->setModel(_model);
    _list->setItemDelegate(new FreeStreamsTileDelegate(_list));
    _list->setFocusPolicy(Qt::NoFocus);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without its own background the viewport lets the surface colour from paintEvent() show
    // through.
    _list->viewport()->setAutoFillBackground(false);
    // Mouse events of an item view arrive at its viewport, not at the list, so the filter has to
    // sit there.
    _list->viewport()->installEventFilter(this);
    _content->addWidget(_list);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->addWidget(_content);
    // Comes last because load() ends by using the views and the model built above. With no starter
    // the page stays on "Loading...".
    if (_forms.services().start)
        _forms.services().start(load());
}

QString FreeStreamsPage::errorText() const
{
    return _content->currentIndex() == 1 ? _errorDetail->text() : QString();
}

QCoro::Task<> FreeStreamsPage::load()
{
    QPointer<FreeStreamsPage> self(this);
    // After the await this page may be gone, so the forms are reached through a local reference
    // rather than through the member.
    SourceForms& forms = _forms;
    const glaze::Lifetime::Watch lifetime = forms.lifetime();
    std::optional<FreeStreamsResult> result;
    QString failure;
    try {
        // The repository is a local of the coroutine, so it stays alive while its own load is
        // suspended.
        FreeStreamsRepository repository(forms.generalCache(), forms.globals().clock(), forms.logger(),
                                         forms.freeStreamsTables(), forms.services().freeStreamsIndex);
        result = co_await repository.load(codesOf(QLocale()), codesOf(QLocale::system()));
    } catch (const std::exception& error) {
        failure = QString::fromStdString(error.what());
    }
    // Two separate ends are checked: the forms' lifetime, before forms is used again, and this
    // page, before its members are.
    if (lifetime.ended() || !self)
        co_return;
    if (!failure.isEmpty()) {
        forms.logger().logW(QStringLiteral("FreeStreamsPage error: ") + failure);
        showError(failure);
        co_return;
    }
    showCatalogue(*result);
}

void FreeStreamsPage::showError(const QString& message)
{
    // Loaded means that the load has finished, with a failure as well as with a catalogue.
    _loaded = true;
    _errorDetail->setText(message);
    _content->setCurrentIndex(1);
}

void FreeStreamsPage::showCatalogue(const FreeStreamsResult& result)
{
    _loaded = true;
    _result = result;
    _model->setCatalogue(result);
    // A selection of 7 in a new catalogue of 5 tiles becomes 4. With no tiles the inner max keeps
    // the upper bound at 0, because std::clamp requires it not to be below the lower one.
    _selected = std::clamp(_selected, 0, std::max(0, _model->tileCount() - 1));
    // Keys would otherwise go to header controls that are not shown.
    if (!_model->hasHeaderControls())
        _headerFocus = false;
    _content->setCurrentIndex(2);
    updateFocusLook();
}

void FreeStreamsPage::updateFocusLook()
{
    _model->setFocusState(_selected, _headerFocus, _closeSelected);
}

void FreeStreamsPage::select(int tile)
{
    _selected = tile;
    updateFocusLook();
    // The tile's real rectangle, headers and gaps counted, comes into view.
    if (const QModelIndex index = _model->indexOfTile(tile); index.isValid())
        _list->scrollTo(index, QAbstractItemView::EnsureVisible);
}

void FreeStreamsPage::openPreview(int tile)
{
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    if (!navigator || tile < 0 || tile >= _model->tileCount() || !_forms.services().start)
        return;
    // Built only after all the checks above, so an early return leaves no unused preview behind.
    auto* preview = new FreeStreamsPreviewPage(_forms, _model->tile(tile));
    QPointer<FreeStreamsPage> self(this);
    // The lambda captures nothing and takes its state as parameters: those are copied into the
    // coroutine's frame, while captures would die with the temporary closure at the first
    // suspension.
    _forms.services().start(
        [](QPointer<FreeStreamsPage> page, glaze::Navigator* nav, QWidget* widget) -> QCoro::Task<> {
            const QVariant saved = co_await nav->pushPage(widget, QStringLiteral("FreeStreamsPreviewPage"));
            // The page may have been destroyed while the preview was open; the tiles are refreshed
            // only when the preview reports true.
            if (page && saved.toBool())
                page->_model->refreshAll();
        }(self, navigator, preview));
}

void FreeStreamsPage::activateCopyrightButton()
{
    // A mouse click also ends up here, so the focus is moved to the notice button for both ways
    // in.
    _headerFocus = true;
    _closeSelected = false;
    updateFocusLook();
    const Logger& log = _forms.logger();
    const QString site = _forms.services().productSite;
    if (site.isEmpty() || !_forms.services().openExternalUrl) {
        log.logW(QStringLiteral("FreeStreams: Unable to open copyright notice URL."));
        return;
    }
    QString address = site;
    // The path below brings its own leading slash: "site//" gives "site/nocopyright/".
    while (address.endsWith(u'/'))
        address.chop(1);
    if (!_forms.services().openExternalUrl(address + QStringLiteral("/nocopyright/")))
        log.logW(QStringLiteral("FreeStreams: Unable to open copyright notice URL."));
}

void FreeStreamsPage::keyPressEvent(QKeyEvent* event)
{
    // Key-down events only: a held key does not repeat its action. Back is left to the form shortcuts.
    if (event->isAutoRepeat())
        return;
    const int key = event->key();
    const int tiles = _model->tileCount();
    // While the header has the focus this branch takes every key and returns, so the tile keys
    // further down never run. Down with no tiles leaves the focus where it is.
    if (_headerFocus) {
        if (key == Qt::Key_Down) {
            if (tiles > 0) {
                _headerFocus = false;
                select(0);
            }
            return;
        }
        if (key == Qt::Key_Up)
            return;
        // There are just two controls, so Left and Right both switch to the other one.
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            _closeSelected = !_closeSelected;
            updateFocusLook();
            return;
        }
        if (glaze::isActivateKey(key, glaze::SpaceKey::Activates)) {
            if (_closeSelected)
                widgets::focus_helpers::dismiss(*this);
            else
                activateCopyrightButton();
            return;
        }
        event->ignore();
        return;
    }
    if (key == Qt::Key_Down) {
        if (_selected < tiles - 1)
            select(_selected + 1);
        return;
    }
    if (key == Qt::Key_Up) {
        if (_selected > 0) {
            select(_selected - 1);
        } else if (_model->hasHeaderControls()) {
            // Only a header that is shown takes the focus.
            _headerFocus = true;
            _closeSelected = false;
            updateFocusLook();
        }
        return;
    }
    if (glaze::isActivateKey(key, glaze::SpaceKey::Activates)) {
        if (tiles > 0)
            openPreview(_selected);
        return;
    }
    // An ignored key event travels on to the parent widget, which is how keys not handled here get
    // out of the page.
    event->ignore();
}

bool FreeStreamsPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != _list->viewport() || event->type() != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = _list->indexAt(at);
    if (!index.isValid())
        return false;
    // A negative number marks a row that is not a tile, such as the one with the header controls.
    // A click on a tile selects it before opening it, so the selection is there on return.
    if (const int tile = _model->tileOf(index); tile >= 0) {
        _headerFocus = false;
        select(tile);
        openPreview(tile);
        return true;
    }
    if (index.data(FreeStreamsTileModel::ControlsRole).toBool()) {
        // The row's rectangle is in viewport coordinates, like the click position, so the
        // delegate's button rectangles can be compared with it directly.
        const QRect row = _list->visualRect(index);
        if (FreeStreamsTileDelegate::closeButtonRect(row).contains(at)) {
            widgets::focus_helpers::dismiss(*this);
            return true;
        }
        if (FreeStreamsTileDelegate::noticeButtonRect(row).contains(at)) {
            activateCopyrightButton();
            return true;
        }
    }
    return false;
}

void FreeStreamsPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), glaze::Theme::of(this).colours().surface);
}

}  // namespace korvid::onboarding
