/*
 * Shows the watch history as three rows of cards (channels, movies, series) and opens the chosen
 * one. The constructor reads the history into _rows, and a coroutine then looks the movies and
 * series up in the catalogue, copying titles in slices and searching on the thread pool. Until
 * that ends _loading is true and the cards have no progress bar; opening a movie or series in that
 * time does the lookup on the spot. HistoryCards paints from the page's rows and selection and
 * reports clicks, while the page handles the keys. Opening a card closes this page first, so
 * launchItem works from copies.
 */
#include "app/details/watch_history_dialog.h"

#include "app/caches/cached_image.h"
#include "app/details/page_parts.h"
#include "app/details/series_details.h"
#include "app/details/stream_details.h"
#include "app/foundation/globals.h"
#include "app/foundation/util/vod_progress.h"
#include "app/widgets/dark_controls.h"
#include "app/widgets/get_cached_image.h"
#include "app/widgets/image_loader.h"
#include "app/widgets/page_symbols.h"
#include "app/widgets/small_app_bar_header.h"
#include "glaze/compute.h"
#include "glaze/guarded_task.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/navigator.h"
#include "glaze/ui/snack_bars.h"
#include "glaze/ui/theme.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroTimer>

#include <chrono>

namespace korvid::details {

namespace {

// The section number is the index everywhere: 0 for channels, 1 for movies, 2 for series. The
// titles, the empty texts, the row offsets and the switches below all rely on this order.
constexpr int kSections = 3;
constexpr int kCardWidth = 180;
constexpr int kPictureHeight = 120;
// Each section starts with a strip of 36 pixels for its title and the cards begin below it.
// Painting and mouse clicks both use this value, so they agree on where a card is.
constexpr int kRowTop = 36;
constexpr int kDialogMargin = 16;

// sectionTitle replaces %1 with the number of cards.
const char* const kSectionTitles[kSections] = {"TV Channels (%1)", "Movies (%1)", "TV Series (%1)"};

const char* const kEmptyTexts[kSections] = {
    "No TV channels in history\nWatch some channels to see them here",
    "No movies in history\nWatch some movies to see them here",
    "No series in history\nWatch some series to see them here",
};

}  // namespace

// The three rows of cards, painted: no widget per card, so a long history costs one paint of what is in view.
class HistoryCards : public QAbstractScrollArea {
public:
    // Holds a reference to the page, which is also its parent widget, so the page outlives it. It
    // reads the page's rows, section and index directly and keeps just the scroll positions
    // itself.
    explicit HistoryCards(WatchHistoryDialog& page) : QAbstractScrollArea(&page), _page(page)
    {
        setObjectName(QStringLiteral("HistoryCards"));
        setFrameShape(QFrame::NoFrame);
        // The keys belong to the page, which takes the focus when shown.
        setFocusPolicy(Qt::NoFocus);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        paintBlack(viewport());
        widgets::paintDarkScrollBar(verticalScrollBar());
    }

    void scrollToSection(int section)
    {
        QScrollBar* bar = verticalScrollBar();
        // The target is clamped, so choosing the last section on a tall window scrolls as far as
        // the content goes and not beyond.
        bar->setValue(std::clamp(section * WatchHistoryDialog::kSectionHeight, 0, bar->maximum()));
    }

    // Brings a card near the middle of its row. The offset belongs to the section, so each row
    // keeps its place while another one is browsed.
    void scrollToItem(int index, int section)
    {
        const int count = _page.cardCount(section);
        const int width = viewport()->width();
        // A row that fits needs no scrolling. Passing this test also means that the maximum below
        // is positive, which std::clamp needs for its bounds to be in order.
        if (count == 0 || width >= count * WatchHistoryDialog::kCardStep)
            return;
        const int maximum = count * WatchHistoryDialog::kCardStep + kDialogMargin - width;
        // The card's left edge minus half the view plus half a card (90 pixels) puts the card's
        // centre at the middle of the view, shifted by the margin of 16. The clamp keeps the first
        // and last cards from being pulled away from the ends.
        _offsets[static_cast<size_t>(section)] =
            std::clamp(index * WatchHistoryDialog::kCardStep - width / 2 + kCardWidth / 2, 0, maximum);
        viewport()->update();
    }

    void relayout()
    {
        QScrollBar* bar = verticalScrollBar();
        // A view taller than the three sections would give a negative range, so it becomes 0 and
        // there is nothing to scroll.
        bar->setRange(0, std::max(0, kSections * WatchHistoryDialog::kSectionHeight - viewport()->height()));
        bar->setPageStep(viewport()->height());
        viewport()->update();
    }

    [[nodiscard]] int rowOffset(int section) const { return _offsets[static_cast<size_t>(section)]; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractScrollArea::resizeEvent(event);
        // The scroll range depends on the height of the viewport, so it is worked out again after
        // each resize.
        relayout();
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        const auto& colours = glaze::Theme::of(this).colours();
        for (int section = 0; section < kSections; ++section) {
            // Vertical scrolling moves all sections together through the scroll bar, while each
            // row's horizontal offset is applied to its own cards below.
            const int top = section * WatchHistoryDialog::kSectionHeight - verticalScrollBar()->value();
            QFont font = painter.font();
            font.setBold(true);
            font.setPixelSize(20);
            painter.setFont(font);
            painter.setPen(section == _page._section ? colours.danger : colours.onSurface);
            painter.drawText(QRect(kDialogMargin, top, viewport()->width(), 30), Qt::AlignLeft | Qt::AlignVCenter,
                             _page.sectionTitle(section));
            const int count = _page.cardCount(section);
            if (count == 0) {
                // The font is still the bold title font at this point, so weight and size are set
                // back for the message.
                font.setBold(false);
                font.setPixelSize(15);
                painter.setFont(font);
                painter.setPen(colours.inactive);
                painter.drawText(QRect(kDialogMargin, top + kRowTop, viewport()->width() - 2 * kDialogMargin, 180),
                                 Qt::AlignCenter, QString::fromLatin1(kEmptyTexts[section]));
                continue;
            }
            // Painting starts at the card slot the offset falls in and stops at the first card
            // beyond the right edge, so the cost follows the width of the window and not the
            // length of the history.
            const int first = std::max(0, rowOffset(section) / WatchHistoryDialog::kCardStep);
            for (int index = first; index < count; ++index) {
                const int x = kDialogMargin + index * WatchHistoryDialog::kCardStep - rowOffset(section);
                if (x > viewport()->width())
                    break;
                paintCard(painter, QRect(x, top + kRowTop, kCardWidth, 180), section, index);
            }
        }
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        const QPoint point = event->position().toPoint();
        // Turned into content coordinates first, so that the division gives the section even when
        // the view is scrolled.
        const int y = point.y() + verticalScrollBar()->value();
        const int section = y / WatchHistoryDialog::kSectionHeight;
        // Ignores clicks below the last section and on the title strip above each row.
        if (section < 0 || section >= kSections || y % WatchHistoryDialog::kSectionHeight < kRowTop)
            return;
        // The reverse of the x computed in paintEvent: the margin comes off and the row's offset
        // is added back. The range check below discards clicks to the right of the last card.
        const int index = (point.x() - kDialogMargin + rowOffset(section)) / WatchHistoryDialog::kCardStep;
        if (index >= 0 && index < _page.cardCount(section))
            _page.launchItem(section, index);
    }

private:
    void paintCard(QPainter& painter, const QRect& card, int section, int index)
    {
        const glaze::Theme& theme = glaze::Theme::of(this);
        const auto& colours = theme.colours();
        const bool selected = section == _page._section && index == _page._index;
        painter.setPen(selected ? QPen(colours.danger, 2) : Qt::NoPen);
        painter.setBrush(colours.surface);
        painter.drawRoundedRect(card, theme.radii().medium, theme.radii().medium);
        const QRect picture(card.left(), card.top(), kCardWidth, kPictureHeight);
        // Stays null for movies and series, which are painted with the icon, and for a channel
        // whose picture is not there yet.
        QImage image;
        if (section == 0) {
            const XChannel& channel = _page._rows.channels[static_cast<size_t>(index)].channel;
            const QString icon = channel.getBestIcon(_page._services.globals.p);
            widgets::ImageLoader* loader = widgets::ImageLoader::of(this);
            if (loader && widgets::isNetworkImageAddress(icon)) {
                image = loader->image(
                    wrappedCachedNetworkImageProvider(loader->logger(), icon, kPictureHeight, kCardWidth));
                // Connected once, when the first network picture is asked for; without the flag
                // each paint would add another connection. A finished picture repaints the view,
                // and that paint finds the image in place of the icon.
                if (!_listening) {
                    _listening = true;
                    connect(loader, &widgets::ImageLoader::imageReady, viewport(), [this] { viewport()->update(); });
                }
            }
        }
        if (!image.isNull())
            widgets::paintScaledDown(painter, picture.adjusted(4, 4, -4, -4), image);
        else
            widgets::paintMovieIcon(painter, picture, kPictureHeight / 2, colours.inactive);
        QFont font = painter.font();
        font.setPixelSize(14);
        font.setBold(selected);
        painter.setFont(font);
        painter.setPen(colours.onSurface);
        // Vertical plan of a card of 180 pixels: picture 0 to 119, title from 123, subtitle from
        // 143, progress bar from 171. A change to one of these heights has to leave room for the
        // rest.
        const QRect title(card.left() + 6, picture.bottom() + 4, kCardWidth - 12, 20);
        // Names from outside are painted as text, never markup.
        painter.drawText(
            title, Qt::AlignCenter,
            painter.fontMetrics().elidedText(_page.cardTitle(section, index), Qt::ElideRight, title.width()));
        const QString subtitle = _page.cardSubtitle(section, index);
        if (!subtitle.isEmpty()) {
            font.setBold(false);
            font.setPixelSize(12);
            painter.setFont(font);
            painter.setPen(colours.secondaryText);
            const QRect line = title.translated(0, 20);
            painter.drawText(line, Qt::AlignCenter,
                             painter.fontMetrics().elidedText(subtitle, Qt::ElideRight, line.width()));
        }
        const double fraction = _page.cardProgress(section, index);
        if (fraction > 0) {
            // The track is 164 pixels wide (180 less 8 on each side). A fraction of 0.25 fills 41
            // of them in the accent drawn over the track.
            const QRect track(card.left() + 8, card.bottom() - 8, kCardWidth - 16, 3);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colours.ringTrack);
            painter.drawRect(track);
            painter.setBrush(colours.danger);
            painter.drawRect(QRect(track.topLeft(), QSize(static_cast<int>(track.width() * fraction), 3)));
        }
    }

    WatchHistoryDialog& _page;
    // One horizontal position per section, in pixels, starting at 0.
    std::array<int, kSections> _offsets{};
    bool _listening = false;
};

WatchHistoryDialog::WatchHistoryDialog(DetailsServices services, QWidget* parent)
    : QWidget(parent), _services(std::move(services))
{
    setObjectName(QStringLiteral("WatchHistoryMain"));
    // The page itself takes the focus, not a card: the selection is just _section and _index,
    // which the painter highlights.
    setFocusPolicy(Qt::StrongFocus);
    paintBlack(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new widgets::SmallAppBarHeader(
        widgets::pageSymbolIcon(widgets::PageSymbol::History),
        [this] {
            if (glaze::Navigator* navigator = glaze::Navigator::of(this))
                navigator->pop();
        },
        QStringLiteral("Watch History"), {}, this);
    header->backButton()->setObjectName(QStringLiteral("WatchHistoryBack"));
    layout->addWidget(header);
    _cards = new HistoryCards(*this);
    layout->addWidget(_cards, 1);

    Globals& globals = _services.globals;
    // A history that cannot be read is logged and leaves _rows empty, so the page opens with its
    // empty texts instead of failing.
    try {
        WatchHistoryManager& history = globals.watchHistory();
        history.initialize();
        _rows = historyRows(globals.channelHistory, history.items());
        globals.logger().logI(QStringLiteral("WatchHistoryDialog: %1 channels, %2 movies, %3 series")
                                  .arg(_rows.channels.size())
                                  .arg(_rows.movies.size())
                                  .arg(_rows.series.size()));
    } catch (const std::exception& error) {
        globals.logger().logE(QStringLiteral("WatchHistoryDialog: Error loading watch history: ") +
                              QString::fromUtf8(error.what()));
    }
    // Last in the constructor, because the task starts running at once and reads _rows.
    glaze::startGuarded(findInCatalogue(), {});
}

QCoro::Task<> WatchHistoryDialog::findInCatalogue()
{
    // The catalogue may change between the copy and the result, which makes the spots found
    // useless. The whole lookup is then repeated, at most three times.
    constexpr int kAttempts = 3;
    constexpr qint64 kSliceMs = 8;
    constexpr std::size_t kTitlesPerRun = 2000;
    // Kept in the coroutine's frame, so it can be asked after a suspension even when the page is
    // gone.
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    // Indexing a hundred thousand titles would hold the GUI thread for a hundred milliseconds: their names and ids
    // are copied here in slices, and indexed and searched on the thread pool.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        TitleCopy copy(_rows);
        QElapsedTimer slice;
        slice.start();
        // Copies up to 2,000 titles per call and goes on until 8 ms have passed, then lets the
        // event loop run. The time is checked between calls, so a single run may go somewhat over.
        while (copy.copyMore(_services.globals.p, kTitlesPerRun)) {
            if (slice.elapsed() < kSliceMs)
                continue;
            auto pause = QCoro::sleepFor(std::chrono::milliseconds(0));
            co_await std::move(pause);
            // _loading can turn false during a pause, when launchItem did the lookup itself. This
            // copy is then no longer needed.
            if (lifetime.ended() || !_loading)
                co_return;
            slice.restart();
        }
        // The titles and queries are moved or built into the task, so the pool thread touches
        // neither the page nor the live catalogue. The lambda is mutable because it moves the
        // titles on into the search.
        auto finding = glaze::compute([titles = copy.take(), queries = historyQueries(_rows)]() mutable {
            return std::make_shared<HistorySpots>(findHistorySpots(std::move(titles), queries));
        });
        const std::shared_ptr<HistorySpots> spots = co_await std::move(finding);
        if (lifetime.ended() || !_loading)
            co_return;
        // Back on the GUI thread the spots are checked against the catalogue as it is now. Just a
        // complete set of matches ends the loading state, and the repaint then adds the progress
        // bars.
        if (takeMatches(*spots)) {
            _loading = false;
            _cards->viewport()->update();
            co_return;
        }
    }
    // The catalogue kept changing under the lookups.
    findInCatalogueNow();
    _cards->viewport()->update();
}

void WatchHistoryDialog::findInCatalogueNow()
{
    // Copying, searching and taking the matches happen in one go with no suspension, so nothing
    // else on this thread can change the catalogue in between. The price is that the interface
    // waits for it.
    takeMatches(findHistorySpots(catalogueTitles(_services.globals.p, _rows), historyQueries(_rows)));
    _loading = false;
}

bool WatchHistoryDialog::takeMatches(const HistorySpots& spots)
{
    const ProviderData& catalogue = _services.globals.p;
    // Cleared first, because an earlier attempt may have stopped halfway and left part of its
    // matches.
    _movieMatches.clear();
    _seriesMatches.clear();
    for (const std::optional<CatalogueSpot>& spot : spots.movies) {
        std::optional<XStream> movie = spot ? movieAt(catalogue, *spot) : std::nullopt;
        // A spot that no longer leads to an entry means the catalogue has changed since the titles
        // were copied. The lists are incomplete then, so the caller must leave _loading set when
        // it gets false.
        if (spot && !movie)
            return false;
        // A title that was not found still gets an empty entry: cardProgress and launchItem use
        // the row's index for this list too, so positions must not shift.
        _movieMatches.push_back(movie ? std::optional(CatalogueMatch<XStream>{std::move(*movie), spot->providerName})
                                      : std::nullopt);
    }
    for (const std::optional<CatalogueSpot>& spot : spots.series) {
        std::optional<XSeriesInfo> series = spot ? seriesAt(catalogue, *spot) : std::nullopt;
        if (spot && !series)
            return false;
        _seriesMatches.push_back(
            series ? std::optional(CatalogueMatch<XSeriesInfo>{std::move(*series), spot->providerName}) : std::nullopt);
    }
    return true;
}

WatchHistoryDialog::~WatchHistoryDialog() = default;

void WatchHistoryDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Needed for the keys to arrive here, since the cards refuse the focus.
    setFocus(Qt::OtherFocusReason);
}

int WatchHistoryDialog::cardCount(int section) const
{
    switch (section) {
        case 0:
            return static_cast<int>(_rows.channels.size());
        case 1:
            return static_cast<int>(_rows.movies.size());
        case 2:
            return static_cast<int>(_rows.series.size());
        default:
            return 0;
    }
}

QString WatchHistoryDialog::sectionTitle(int section) const
{
    // The section is used as an array index without a check, so it must be 0, 1 or 2.
    return QString::fromLatin1(kSectionTitles[section]).arg(cardCount(section));
}

QString WatchHistoryDialog::cardTitle(int section, int index) const
{
    // Unchecked as well: callers pass an index below cardCount for that section.
    const auto at = static_cast<size_t>(index);
    switch (section) {
        case 0:
            return _rows.channels[at].channel.name;
        case 1:
            return _rows.movies[at]->title;
        case 2:
            return _rows.series[at]->seriesTitle;
        default:
            return QStringLiteral("Unknown");
    }
}

QString WatchHistoryDialog::cardSubtitle(int section, int index) const
{
    const auto at = static_cast<size_t>(index);
    if (section == 0) {
        const XChannel& channel = _rows.channels[at].channel;
        // The programme lookup is optional, and its title is cut to 60 characters before it is
        // used.
        const QString programme = _services.programmeTitle ? _services.programmeTitle(channel).left(60) : QString();
        // A programme named like the channel is left out, as the card would show the same words
        // twice.
        return programme.isEmpty() || programme == channel.name ? QString() : programme;
    }
    if (section == 1) {
        const auto& movie = _rows.movies[at];
        return movie->year ? QStringLiteral("Movie (%1)").arg(*movie->year) : QStringLiteral("Movie");
    }
    return section == 2 ? QStringLiteral("TV Series") : QString();
}

double WatchHistoryDialog::cardProgress(int section, int index)
{
    const auto at = static_cast<size_t>(index);
    Globals& globals = _services.globals;
    // The match lists may be empty or half filled until the lookup ends, so they must not be
    // indexed before that.
    if (_loading)
        return 0;
    if (section == 1) {
        const auto& match = _movieMatches[at];
        if (!match)
            return 0;
        const XStream& stream = match->item;
        // The position is asked for under the catalogue's name and series id, not the title in the
        // history. StreamDetails builds its key from the same fields, so both see the same
        // position. That is why a movie without a match shows no progress.
        const qint64 position =
            util::getVodProgress(globals, stream.streamType, stream.name,
                                 stream.seriesId.isEmpty() ? std::nullopt : std::optional<QString>(stream.seriesId));
        return historyFraction(position, false);
    }
    if (section == 2) {
        const EpisodeWatchHistoryItem& episode = *_rows.series[at];
        const auto& match = _seriesMatches[at];
        if (!match)
            return 0;
        // Series positions are kept per episode: season 2, episode 5 asks with the suffix "2_5"
        // under the series name from the catalogue.
        const qint64 position =
            util::getVodProgress(globals, QStringLiteral("series"), match->item.name,
                                 QStringLiteral("%1_%2").arg(episode.seasonNumber).arg(episode.episodeNumber));
        return historyFraction(position, true);
    }
    // Channels have no position to show.
    return 0;
}

void WatchHistoryDialog::selectSection(int section)
{
    _section = section;
    // The selection stays in the same column when the row changes, limited to what the new row
    // holds. Coming from card 7 to a row of three cards, it cannot stay at 7.
    _index = clampCardIndex(_index, cardCount(section));
    _cards->scrollToSection(section);
    _cards->viewport()->update();
}

void WatchHistoryDialog::selectCard(int index)
{
    _index = index;
    _cards->scrollToItem(index, _section);
    _cards->viewport()->update();
}

void WatchHistoryDialog::keyPressEvent(QKeyEvent* event)
{
    // The range covers the four arrow keys, whose Qt codes follow one another. Held arrows keep
    // moving the selection, while a held OK or Back acts once.
    if (event->isAutoRepeat() && !(event->key() >= Qt::Key_Left && event->key() <= Qt::Key_Down)) {
        event->ignore();
        return;
    }
    const int key = event->key();
    const int count = cardCount(_section);
    if (glaze::isBackKey(key)) {
        if (glaze::Navigator* navigator = glaze::Navigator::of(this))
            navigator->pop();
        return;
    }
    switch (key) {
        case Qt::Key_Left:
            // The selection stops at both ends of a row instead of wrapping, and the key is
            // consumed either way.
            if (count > 0 && _index > 0)
                selectCard(_index - 1);
            return;
        case Qt::Key_Right:
            if (count > 0 && _index < count - 1)
                selectCard(_index + 1);
            return;
        case Qt::Key_Up:
            if (_section > 0)
                selectSection(_section - 1);
            return;
        case Qt::Key_Down:
            if (_section < kSections - 1)
                selectSection(_section + 1);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Select:
            // An empty row has a count of 0, so OK does nothing there.
            if (_index >= 0 && _index < count)
                launchItem(_section, _index);
            return;
        default:
            event->ignore();
    }
}

void WatchHistoryDialog::launchItem(int section, int index)
{
    const auto at = static_cast<size_t>(index);
    // Navigator and snack bars are looked up through this widget before the page is popped;
    // afterwards it may no longer be in the window to find them.
    glaze::Navigator* navigator = glaze::Navigator::of(this);
    // The snack bars belong to the window, so they show after this page has gone.
    glaze::SnackBars* snackBars = glaze::SnackBars::of(this);
    Globals& globals = _services.globals;
    const auto snack = [snackBars](const QString& text) {
        if (snackBars)
            snackBars->show(text);
    };
    // A card opened before the lookup finished is looked up here.
    if (_loading && section > 0)
        findInCatalogueNow();
    // Everything needed is copied before the page closes.
    const DetailsServices services = _services;
    if (section == 0) {
        // Copied, not referenced: the rows belong to the page, and the entry is still needed after
        // the pop.
        const XChannelHistory entry = _rows.channels[at];
        if (navigator)
            navigator->pop();
        if (services.launchChannel)
            services.launchChannel(entry.providerName, entry.channel);
        return;
    }
    if (section == 1) {
        const std::shared_ptr<MovieWatchHistoryItem> movie = _rows.movies[at];
        // Copied with its stream and source name for the same reason. An empty match still closes
        // this page, and the message then appears on the window.
        const std::optional<CatalogueMatch<XStream>> match = _movieMatches[at];
        if (navigator)
            navigator->pop();
        if (!match) {
            globals.logger().logI(QStringLiteral("WatchHistoryDialog: Movie stream not found: ") + movie->title);
            snack(QStringLiteral("Movie \"%1\" not found").arg(movie->title));
            return;
        }
        // The details page is pushed after the history page was popped, so Back from the movie
        // does not lead through the history.
        if (navigator)
            navigator->pushPageRoute(new StreamDetails(services, match->item, match->providerName),
                                     QStringLiteral("/stream_details"));
        return;
    }
    const std::shared_ptr<EpisodeWatchHistoryItem> episode = _rows.series[at];
    const std::optional<CatalogueMatch<XSeriesInfo>> match = _seriesMatches[at];
    if (navigator)
        navigator->pop();
    if (!match) {
        snack(QStringLiteral("Series \"%1\" not found").arg(episode->seriesTitle));
        return;
    }
    // The series opens under the source it was found in, and the browser's place moves to its category as if the
    // user had browsed there; what plays is named by playback once an episode starts.
    const QString source = match->providerName;
    const QString categoryId = match->item.categoryId;
    // Stays empty when the source has no series categories or the category is not among them. The
    // series opens all the same.
    QString categoryName;
    if (const auto* categories = globals.p.seriesCats.find(source))
        if (const XCategory* category = categories->find(categoryId))
            categoryName = globals.categoryName(*category, CategoryKind::series);
    // The current place and the last place per source are set together, so that both name the same
    // category. Opening a movie or a channel from here leaves them as they are.
    globals.currentProviderName = source;
    globals.currentCategoryIndex = categoryId;
    globals.currentCategoryName = categoryName;
    globals.lastCategoryIdMap.insert(source, categoryId);
    globals.lastCategoryNameMap.insert(source, categoryName);
    globals.lastListType = ListType::Series;
    if (navigator)
        navigator->pushPageRoute(new SeriesDetails(services, match->item, source), QStringLiteral("/series_details"));
}

}  // namespace korvid::details
