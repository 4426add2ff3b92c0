/*
 * Shows a section's genres as a list and opens a grid page for the chosen one. The first show
 * starts loadGenres, which fetches under a time limit, then fills both _genres and the title model
 * from the same answer. updateView picks the error, loading or list view from _errorText and
 * _loading, and moves the focus to match. A click or an activate key gives a row number, which
 * openGenre's callers use as an index into _genres, so the two lists must stay in step.
 */
#include "app/plex_ui/plex_genre_page.h"

#include "app/foundation/log/logger.h"
#include "app/plex_client/plex_service.h"
#include "app/plex_ui/plex_screen_parts.h"
#include "app/plex_ui/plex_section_screen.h"
#include "app/plex_ui/time_limit.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace korvid::plex_ui {

namespace {

constexpr int kRowHeight = 56;

// The coroutine takes its arguments by value, so the service, server and key live in its frame
// until the request ends, even when the time limit has given up on it or the page is gone.
QCoro::Task<std::vector<plex::PlexGenre>> fetchGenres(std::shared_ptr<plex::PlexService> service,
                                                      plex::PlexServer server, QString sectionKey)
{
    auto fetching = service->repository().directory().listGenres(std::move(server), std::move(sectionKey));
    co_return co_await std::move(fetching);
}

// A genre row: a tag icon, the title and a chevron; the current row tinted in the primary colour, its title bold.
class GenreRowDelegate : public QStyledItemDelegate {
public:
    // The list is also the delegate's parent, so the reference kept here stays valid for as long
    // as the delegate lives.
    explicit GenreRowDelegate(QListView& list) : QStyledItemDelegate(&list), _list(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const glaze::Theme::Colours& colours = glaze::Theme::of(option.widget).colours();
        // The row is marked only while the list has focus, so a list without the keys shows no
        // highlighted row.
        const bool current = index == _list.currentIndex() && _list.hasFocus();
        // For an item 400 wide starting at x 0, the row runs from 8 and is 384 wide. The icon then
        // starts at 16, the title at 56 with 296 to fill, and the chevron at 359, so the three do
        // not overlap.
        const QRect row = option.rect.adjusted(8, 2, -8, -2);
        painter->save();
        if (current) {
            QColor tint = colours.accent;
            tint.setAlpha(60);
            painter->fillRect(row, tint);
        }
        QFont font = option.font;
        painter->setPen(current ? colours.accent : colours.muted);
        painter->drawText(QRect(row.left() + 8, row.top(), 32, row.height()), Qt::AlignCenter, QStringLiteral("🏷"));
        font.setBold(current);
        // The font must be set before fontMetrics is read below: bold text is wider, and the title
        // has to be cut by the widths it is drawn with.
        painter->setFont(font);
        painter->setPen(colours.onSurface);
        const QRect text(row.left() + 48, row.top(), row.width() - 88, row.height());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->setPen(colours.muted);
        painter->drawText(QRect(row.right() - 32, row.top(), 24, row.height()), Qt::AlignCenter, QStringLiteral("›"));
        painter->restore();
    }

private:
    QListView& _list;
};

// The list of genres: Return, Enter or Select opens the current one; other keys go on to the page.
class GenreList : public QListView {
public:
    std::function<void(int row)> onSelect;

    using QListView::QListView;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // An auto-repeat is swallowed without selecting, so holding Return does not open the same
        // genre again and again.
        if (glaze::isActivateKey(event->key())) {
            if (!event->isAutoRepeat() && currentIndex().isValid() && onSelect)
                onSelect(currentIndex().row());
            return;
        }
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            // An invalid current index has row -1, so Down goes to row 0 and Up gives -2, which is
            // refused. With 5 rows, Down on row 4 gives 5 and the current row stays: the list does
            // not wrap round.
            const int next = currentIndex().row() + (event->key() == Qt::Key_Down ? 1 : -1);
            if (next >= 0 && next < model()->rowCount())
                setCurrentIndex(model()->index(next, 0));
            return;
        }
        // The base class is not called, so the list view's own handling, such as searching by
        // typed letters, does not take these keys; ignoring the event passes it to the parent.
        event->ignore();
    }
};

}  // namespace

PlexGenreSelectionPage::PlexGenreSelectionPage(PlexUiServices services, PlexSectionSource source, QWidget* parent)
    : QWidget(parent), _services(std::move(services)), _source(std::move(source))
{
    setObjectName(QStringLiteral("PlexGenreSelectionPage"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _views = new QStackedWidget(this);
    column->addWidget(_views);
    ErrorView error =
        errorView(QStringLiteral("Failed to Load Genres"), this, [this] { glaze::startGuarded(loadGenres(), {}); });
    _errorView = error.view;
    _errorLabel = error.text;
    _loadingView = messageView(QString(), QString(), this);
    auto* list = new GenreList(this);
    list->setObjectName(QStringLiteral("PlexGenreList"));
    list->onSelect = [this](int row) {
        openGenre(_genres.at(static_cast<std::size_t>(row)));
    };
    _list = list;
    _titles = new QStringListModel(this);
    _list->setModel(_titles);
    _list->setItemDelegate(new GenreRowDelegate(*_list));
    // Valid because the delegate gives each row the same height; the view may then measure one row
    // for all.
    _list->setUniformItemSizes(true);
    // The current index alone marks a row, so a separate selection would have no use.
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    // QStringListModel items are editable by default; without this a double click or a key could
    // open an editor on a title.
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setFocusPolicy(Qt::StrongFocus);
    connect(_list, &QListView::clicked, this,
            [this](const QModelIndex& index) { openGenre(_genres.at(static_cast<std::size_t>(index.row()))); });
    for (QWidget* view : {_errorView, _loadingView, static_cast<QWidget*>(_list)})
        _views->addWidget(view);
    // The stack starts on the first widget added, which is the error view, so the loading view has
    // to be chosen here.
    _views->setCurrentWidget(_loadingView);
}

QString PlexGenreSelectionPage::shownView() const
{
    QWidget* shown = _views->currentWidget();
    return shown == _errorView     ? QStringLiteral("error")
           : shown == _loadingView ? QStringLiteral("loading")
                                   : QStringLiteral("list");
}

void PlexGenreSelectionPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    // Later shows, such as coming back from a genre's grid, keep the loaded list and its current
    // row.
    _started = true;
    setFocus(Qt::OtherFocusReason);
    glaze::startGuarded(loadGenres(), {});
}

QCoro::Task<> PlexGenreSelectionPage::loadGenres()
{
    _loading = true;
    _errorText.reset();
    updateView();
    // The page may be destroyed while the request is awaited. Until self has been checked, the
    // code after the wait touches only locals in the coroutine frame.
    const QPointer<PlexGenreSelectionPage> self(this);
    std::vector<plex::PlexGenre> genres;
    std::exception_ptr failure;
    try {
        genres =
            co_await withTimeLimit(*_services.clock, fetchGenres(_source.service, _source.server, _source.sectionKey),
                                   kGenreLimitMs, QStringLiteral("Genre request timed out after 30 seconds"));
    } catch (...) {
        // The exception is kept rather than handled here, so a failure passes the same check for a
        // destroyed page as a success does.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    _loading = false;
    if (failure) {
        _errorText = glaze::describeException(failure);
    } else {
        // Genres and titles are replaced with no wait in between, so a row number cannot refer to
        // an older set of genres.
        _genres = std::move(genres);
        QStringList titles;
        for (const plex::PlexGenre& genre : _genres)
            titles << genre.title;
        _titles->setStringList(titles);
        // setStringList resets the model and with it the current index, so the first row is made
        // current again, ready for Return.
        if (!titles.isEmpty())
            _list->setCurrentIndex(_titles->index(0, 0));
    }
    updateView();
}

void PlexGenreSelectionPage::updateView()
{
    // An error wins over loading, and loading over the list. loadGenres clears the error before it
    // calls this, so a retry switches back to the loading view.
    QWidget* shown = _errorText ? _errorView : _loading ? _loadingView : static_cast<QWidget*>(_list);
    if (_errorText)
        _errorLabel->setText(_services.logger ? _services.logger->mask(*_errorText) : *_errorText);
    _views->setCurrentWidget(shown);
    // A load can end while the page is hidden; it must not pull the focus then.
    if (!isVisible())
        return;
    if (shown == _list && !_genres.empty())
        _list->setFocus(Qt::OtherFocusReason);
    else if (auto* retry = shown->findChild<QPushButton*>())
        retry->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void PlexGenreSelectionPage::openGenre(const plex::PlexGenre& genre)
{
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    if (!navigator)
        return;
    // Nothing is created until a navigator is known. The grid gets its own copy of what it needs
    // to load, with the genre's key as its filter.
    auto* grid = new PlexGridContentLoader(_services, _source, PlexSortType::byGenre, genre.key);
    auto* page = new PlexSectionScreen(_source.sectionTitle + QStringLiteral(" - ") + genre.title, QString(), grid);
    navigator->pushPageRoute(
        page,
        QStringLiteral("/plex/%1/%2/genre/%3").arg(_source.server.clientIdentifier, _source.sectionKey, genre.key));
}

}  // namespace korvid::plex_ui
