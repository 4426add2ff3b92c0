/*
 * Lays out seasons and episodes as a flat list of rows and paints those that meet the dirty area.
 * rebuild() turns the model into rows with their content positions; painting, hit testing and
 * scrolling all work from these tables. Content y starts at the top widget, and view y is content
 * y minus the scroll bar's value. A click changes nothing here: it goes out as a signal, and the
 * owner changes the model and then calls rebuild(), or restyle() when just the selection moved.
 */
#include "app/details/episode_list.h"

#include "app/details/page_parts.h"
#include "app/widgets/dark_controls.h"
#include "glaze/ui/theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace korvid::details {

namespace {

constexpr int kButtonWidth = 110;
constexpr int kMargin = 16;

}  // namespace

// The list keeps a reference to the model, so the model must outlive it. No rows exist until
// rebuild() is called.
EpisodeList::EpisodeList(const EpisodeListModel& model, QWidget* parent) : QAbstractScrollArea(parent), _model(model)
{
    setObjectName(QStringLiteral("EpisodeList"));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    // With the bar always shown, the view's width does not depend on the content's height.
    // Otherwise a bar coming or going could change the top widget's height, and with it the scroll
    // range.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(50);
    paintBlack(viewport());
    widgets::paintDarkScrollBar(verticalScrollBar());  // the bar that is always shown belongs to the black page
}

void EpisodeList::setTopWidget(QWidget* top)
{
    // setParent() hides a widget, hence the show(). The layout comes before the range because the
    // range counts the top widget's height.
    _top = top;
    top->setParent(viewport());
    top->show();
    layoutTop();
    updateScrollRange();
}

// Rows hold pointers to episodes inside the model's seasons, so after those change this must run
// before the next paint. Example: two open seasons with 3 and 2 episodes give the tops 0, 52, 112,
// 172, 232, 284, 344, the season rows 0 and 4, and the episode rows 1, 2, 3, 5, 6.
void EpisodeList::rebuild()
{
    _rows.clear();
    _tops.clear();
    _episodeRows.clear();
    _seasonRows.clear();
    int y = 0;
    int position = 0;
    int episodeIndex = 0;
    for (const auto& [key, episodes] : _model.seasons) {
        _seasonRows.push_back(static_cast<int>(_rows.size()));
        _rows.push_back({true, position, -1, key, nullptr});
        _tops.push_back(y);
        y += kHeaderHeight;
        // A closed season still takes a season position, but its episodes get neither a row nor an
        // index. Episode indexes therefore count through the open seasons and shift when one opens
        // or closes.
        if (_model.expanded.contains(key)) {
            for (const XSeriesEpisode& episode : episodes) {
                _episodeRows.push_back(static_cast<int>(_rows.size()));
                _rows.push_back({false, position, episodeIndex++, key, &episode});
                _tops.push_back(y);
                y += kRowHeight;
            }
        }
        ++position;
    }
    layoutTop();
    updateScrollRange();
    viewport()->update();
}

void EpisodeList::restyle(const SeriesSelection& before)
{
    // The old selection must be repainted to lose its highlight. An index without a row gives an
    // empty rectangle, and updating that does nothing.
    for (const SeriesSelection& selection : {before, _model.selection}) {
        viewport()->update(episodeRect(selection.episodeIndex));
        viewport()->update(seasonRect(selection.seasonIndex));
    }
}

int EpisodeList::rowsTop() const
{
    return _top ? _top->height() : 0;
}

int EpisodeList::contentHeight() const
{
    if (_rows.empty())
        return rowsTop();
    // The last row's top plus its height ends the content: in the example of rebuild(), 344 + 60 =
    // 404 below the top widget.
    return rowsTop() + _tops.back() + (_rows.back().header ? kHeaderHeight : kRowHeight);
}

void EpisodeList::layoutTop()
{
    if (!_top)
        return;
    const int width = viewport()->width();
    const int height = _top->hasHeightForWidth() ? _top->heightForWidth(width) : _top->sizeHint().height();
    // The top widget is a real child of the viewport and does not scroll by itself, so it is moved
    // up by the scroll value.
    _top->setGeometry(0, -verticalScrollBar()->value(), width, height);
}

void EpisodeList::updateScrollRange()
{
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewport()->height());
    // Content of 704 in a view of 600 scrolls from 0 to 104; content that fits gives 0 to 0. A
    // value beyond a shrunken range is pulled back by the bar, which leads to scrollContentsBy().
    bar->setRange(0, std::max(0, contentHeight() - viewport()->height()));
}

void EpisodeList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width can change the top widget's height, so it is laid out before the range is worked
    // out.
    layoutTop();
    updateScrollRange();
}

void EpisodeList::scrollContentsBy(int, int)
{
    // The distances are not needed, since positions are computed afresh from the bar's value.
    layoutTop();
    viewport()->update();
}

int EpisodeList::rowTop(size_t row) const
{
    return rowsTop() + _tops[row] - verticalScrollBar()->value();
}

QRect EpisodeList::rowRect(int row) const
{
    // The index lookups and restyle() rely on the empty rectangle for a row that does not exist.
    if (row < 0 || row >= static_cast<int>(_rows.size()))
        return {};
    const size_t at = static_cast<size_t>(row);
    return {0, rowTop(at), viewport()->width(), _rows[at].header ? kHeaderHeight : kRowHeight};
}

QRect EpisodeList::episodeRect(int episodeIndex) const
{
    if (episodeIndex < 0 || episodeIndex >= static_cast<int>(_episodeRows.size()))
        return {};
    return rowRect(_episodeRows[static_cast<size_t>(episodeIndex)]);
}

QRect EpisodeList::seasonRect(int position) const
{
    if (position < 0 || position >= static_cast<int>(_seasonRows.size()))
        return {};
    return rowRect(_seasonRows[static_cast<size_t>(position)]);
}

// Gives -1 above the first row and below the last one. Otherwise the row is the one before the
// first top greater than y: with tops 0, 52, 112, 172, y = 120 finds 172 at index 3 and so returns
// row 2.
int EpisodeList::rowAt(int contentY) const
{
    const int y = contentY - rowsTop();
    if (y < 0 || _rows.empty() || y >= contentHeight() - rowsTop())
        return -1;
    const auto it = std::upper_bound(_tops.begin(), _tops.end(), y);
    return static_cast<int>(it - _tops.begin()) - 1;
}

void EpisodeList::bringRowTo(int row, double fraction)
{
    if (row < 0 || row >= static_cast<int>(_rows.size()))
        return;
    const int contentY = rowsTop() + _tops[static_cast<size_t>(row)];
    QScrollBar* bar = verticalScrollBar();
    // A row at content y 1000 in a view 600 high with fraction 0.25 scrolls to 1000 - 150 = 850.
    // Rows near either end stop at the limits of the bar, so the range must be up to date: call
    // this after rebuild(), not before.
    bar->setValue(std::clamp(contentY - static_cast<int>(viewport()->height() * fraction), 0, bar->maximum()));
}

void EpisodeList::bringEpisodeTo(int episodeIndex, double fraction)
{
    if (episodeIndex >= 0 && episodeIndex < static_cast<int>(_episodeRows.size()))
        bringRowTo(_episodeRows[static_cast<size_t>(episodeIndex)], fraction);
}

void EpisodeList::bringSeasonTo(int position, double fraction)
{
    if (position >= 0 && position < static_cast<int>(_seasonRows.size()))
        bringRowTo(_seasonRows[static_cast<size_t>(position)], fraction);
}

void EpisodeList::scrollToTop()
{
    verticalScrollBar()->setValue(0);
}

// Painting and hit testing both use this rectangle and vlcArea(), so a button is clicked where it
// is drawn. In a row 800 wide at x 0, right() is 799, the watch button starts at 673 and "VLC" at
// 555, 8 pixels clear of it.
QRect EpisodeList::watchArea(const QRect& row) const
{
    return {row.right() - kMargin - kButtonWidth, row.top() + 10, kButtonWidth, row.height() - 20};
}

QRect EpisodeList::vlcArea(const QRect& row) const
{
    return watchArea(row).translated(-(kButtonWidth + 8), 0);
}

void EpisodeList::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect dirty = event->rect();
    // A dirty area that starts over the top widget gives -1, so painting begins at row 0; the rows
    // outside the area are skipped below.
    const int first = std::max(0, rowAt(dirty.top() + verticalScrollBar()->value()));
    for (size_t row = static_cast<size_t>(first); row < _rows.size(); ++row) {
        const QRect rect = rowRect(static_cast<int>(row));
        // Rows are stored from top to bottom, so nothing after this one can be in the area.
        if (rect.top() > dirty.bottom())
            break;
        if (!rect.intersects(dirty))
            continue;
        if (_rows[row].header)
            paintHeader(painter, rect, _rows[row]);
        else
            paintEpisode(painter, rect, _rows[row]);
    }
}

void EpisodeList::paintHeader(QPainter& painter, const QRect& rect, const Row& row) const
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    const auto& colours = theme.colours();
    const SeriesSelection& selection = _model.selection;
    const bool selected =
        selection.element == FocusedElement::SeasonHeader && selection.seasonIndex == row.seasonPosition;
    const QRect box = rect.adjusted(kMargin, 4, -kMargin, -4);
    painter.setPen(selected ? QPen(colours.focus, 2) : Qt::NoPen);
    painter.setBrush(selected ? colours.info.darker(150) : colours.surface);
    painter.drawRoundedRect(box, theme.radii().medium, theme.radii().medium);
    // Expansion is read from the model at paint time, but the rows below the header change with
    // rebuild() alone.
    const bool expanded = _model.expanded.contains(row.seasonKey);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(17);
    painter.setFont(font);
    painter.setPen(colours.onSurface);
    const QRect text = box.adjusted(12, 0, -12, 0);
    const QString arrow = expanded ? QStringLiteral("\u25B2") : QStringLiteral("\u25BC");
    const QString title = arrow + QStringLiteral("  Season ") + row.seasonKey;
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, title);
    int x = text.left() + painter.fontMetrics().horizontalAdvance(title) + 16;
    // The result is used without a check: the season must still be in the model, which holds as
    // long as rebuild() follows each change of the seasons.
    const std::vector<XSeriesEpisode>& episodes = *_model.seasons.find(row.seasonKey);
    // Without a badge the space after the title stays empty. The chip's width comes from the
    // smaller font, so that font is set before measuring.
    if (const std::optional<QString> badge = seasonBadge(episodes, row.seasonKey, _model.history)) {
        font.setPixelSize(13);
        painter.setFont(font);
        const int width = painter.fontMetrics().horizontalAdvance(*badge) + 16;
        const QRect chip(x, text.center().y() - 11, width, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.accent);
        painter.drawRoundedRect(chip, 11, 11);
        painter.setPen(colours.onSurface);
        painter.drawText(chip, Qt::AlignCenter, *badge);
    }
    font.setBold(false);
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(colours.secondaryText);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("%1 episodes").arg(episodes.size()));
}

void EpisodeList::paintEpisode(QPainter& painter, const QRect& rect, const Row& row) const
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    const auto& colours = theme.colours();
    const SeriesSelection& selection = _model.selection;
    // The row is lit for the episode and for both of its buttons; the border drawn further down
    // shows which of the three has the focus.
    const bool selected =
        selection.element != FocusedElement::SeasonHeader && selection.episodeIndex == row.episodeIndex;
    const XSeriesEpisode& episode = *row.episode;
    const EpisodeWatchHistoryItem* item = historyItem(_model.history, row.seasonKey, episode.episodeNum);
    const bool watched = item && item->watched;
    const QRect box = rect.adjusted(kMargin + 16, 2, -kMargin, -2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(selected ? colours.surface.lighter(160) : colours.surface);
    painter.drawRoundedRect(box, theme.radii().small, theme.radii().small);

    const QRect vlc = vlcArea(rect);
    const QRect watch = watchArea(rect);
    // The play area ends 8 pixels before "VLC": in a row 800 wide it runs from 32 over a width of
    // 555 - 8 - 32 = 515.
    const QRect play(box.left(), box.top(), vlc.left() - 8 - box.left(), box.height());
    if (selected && selection.element == FocusedElement::Episode) {
        painter.setPen(QPen(colours.focus, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(play.adjusted(1, 1, -1, -1), theme.radii().small, theme.radii().small);
    }
    QFont font = painter.font();
    font.setPixelSize(16);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(colours.onSurface);
    // Pads to two digits: 7 becomes "07", while 123 stays as it is.
    const QString number = QStringLiteral("%1").arg(episode.episodeNum, 2, 10, QLatin1Char('0'));
    const QRect numberBox(play.left() + 12, play.top(), 36, play.height());
    painter.drawText(numberBox, Qt::AlignVCenter | Qt::AlignLeft, number);
    font.setBold(false);
    painter.setFont(font);
    // The right limit of the title. The "Watched" mark moves it left, so a long title is cut off
    // before the mark instead of running under it.
    int titleRight = play.right() - 8;
    if (watched) {
        const QString mark = QStringLiteral("Watched");
        QFont small = font;
        small.setPixelSize(12);
        const int width = QFontMetrics(small).horizontalAdvance(mark) + 12;
        const QRect chip(titleRight - width, play.center().y() - 10, width, 20);
        painter.setFont(small);
        painter.setPen(colours.accent);
        painter.drawText(chip, Qt::AlignCenter, mark);
        painter.setFont(font);
        titleRight = chip.left() - 8;
    }
    const QRect titleBox(numberBox.right() + 8, play.top(), titleRight - numberBox.right() - 8, play.height());
    painter.setPen(colours.onSurface);
    // Painted text is never read as markup.
    painter.drawText(titleBox, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(episodeTitle(episode), Qt::ElideRight, titleBox.width()));

    const auto button = [&](const QRect& area, const QString& label, bool emphasised) {
        painter.setPen(emphasised ? QPen(colours.focus, 2) : Qt::NoPen);
        painter.setBrush(emphasised ? colours.warning.darker(130) : colours.warning);
        painter.drawRoundedRect(area, theme.radii().small, theme.radii().small);
        painter.setPen(colours.onSurface);
        painter.drawText(area, Qt::AlignCenter, label);
    };
    button(vlc, QStringLiteral("\u2197 VLC"), selected && selection.element == FocusedElement::VlcButton);
    button(watch, watched ? QStringLiteral("\u2713 Unwatch") : QStringLiteral("\u25C9 Watched"),
           selected && selection.element == FocusedElement::WatchButton);

    // An episode without a history entry counts as no progress. The bar is drawn last, over the
    // row's background, and at a fraction of 0 not even its track is drawn.
    const double fraction = progressFraction(item ? item->progressMs : 0, watched);
    if (fraction > 0) {
        const QRect track(box.left() + 8, box.bottom() - 5, box.width() - 16, 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.ringTrack);
        painter.drawRect(track);
        painter.setBrush(colours.danger);
        painter.drawRect(QRect(track.topLeft(), QSize(static_cast<int>(track.width() * fraction), track.height())));
    }
}

void EpisodeList::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // rowAt() wants content y, while the rectangles below are in view coordinates like the point
    // itself.
    const int row = rowAt(point.y() + verticalScrollBar()->value());
    if (row < 0) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const Row& hit = _rows[static_cast<size_t>(row)];
    if (hit.header) {
        // A slot may call rebuild(), which empties the rows and leaves `hit` dangling, so nothing
        // may use it after the signal.
        Q_EMIT seasonClicked(hit.seasonPosition);
        return;
    }
    const QRect rect = rowRect(row);
    // A click beside the two buttons counts as the episode itself, including the gaps between them
    // and the row's margins.
    FocusedElement element = FocusedElement::Episode;
    if (vlcArea(rect).contains(point))
        element = FocusedElement::VlcButton;
    else if (watchArea(rect).contains(point))
        element = FocusedElement::WatchButton;
    Q_EMIT episodeClicked(hit.episodeIndex, element);
}

}  // namespace korvid::details
