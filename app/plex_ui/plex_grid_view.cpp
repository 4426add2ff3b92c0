#include "app/plex_ui/plex_grid_view.h"

#include "app/plex_client/plex_artwork.h"
#include "app/plex_ui/plex_grid_model.h"
#include "app/widgets/image_requests.h"
#include "app/widgets/painted_tile_cache.h"
#include "app/widgets/translucent_fill.h"
#include "glaze/clock.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/theme.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace korvid::plex_ui {

namespace {

constexpr int kArtworkWidth = 300;
constexpr int kArtworkHeight = 450;
constexpr int kFrameTickMs = 16;
constexpr int kProgressHeight = 6;
constexpr int kFrameWidth = 4;
constexpr double kFocusedScale = 1.08;
constexpr double kShadowFrom = 4;
constexpr double kShadowTo = 16;
constexpr int kRestingTiles = 60;  // a few rows beyond a full screen of the largest tiles

void paintFilmIcon(QPainter& painter, QPoint centre, const QColor& colour)
{
    painter.save();
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRect(centre.x() - 22, centre.y() - 16, 44, 32), 4, 4);
    for (int y : {-12, 8})
        for (int x = -18; x <= 14; x += 8)
            painter.drawRect(QRect(centre.x() + x, centre.y() + y, 4, 4));
    painter.restore();
}

void paintSpinner(QPainter& painter, QPoint centre, const QColor& colour)
{
    painter.save();
    painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(QRect(centre.x() - 14, centre.y() - 14, 28, 28), 90 * 16, -270 * 16);
    painter.restore();
}

// Paints one tile: artwork (cover fit) with its watch progress, the title (two lines at most, bold when focused)
// and the parent title or year; the focused tile grows and casts a deeper shadow, framed in the primary colour.
class PlexTileDelegate : public QStyledItemDelegate {
public:
    explicit PlexTileDelegate(PlexGridView& grid) : QStyledItemDelegate(&grid), _grid(grid) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return _grid.gridSize() - QSize(PlexGridView::kSpacing, PlexGridView::kSpacing);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& given, const QModelIndex& index) const override
    {
        // The view puts each tile at the top left of its grid cell: half a gap in, the gaps are even and the first
        // row and column keep room to grow and be framed inside the view.
        QStyleOptionViewItem option = given;
        option.rect.translate(PlexGridView::kSpacing / 2, PlexGridView::kSpacing / 2);
        const plex::PlexItem* item = _grid.gridModel().item(index.row());
        if (!item) {
            if (_grid.gridModel().isLoading()) {
                const glaze::Theme& theme = glaze::Theme::of(option.widget);
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                paintSpinner(*painter, option.rect.center(), theme.colours().onSurface);
                painter->restore();
            }
            return;
        }
        // Asked for on every paint: only tiles in view ask for their artwork.
        const std::optional<QString> address = _grid.artworkAddress(*item);
        const QImage image = address ? _grid.artwork(*address) : QImage();
        const Artwork artwork{image, !image.isNull() || (address && !_grid.artworkFailed(*address))};
        const double amount = _grid.focusAmount(index.row());
        const bool bold = index.row() == _grid.currentRow();
        // Painted into an image and copied: a tile's look depends only on what its key names, so a tile at rest
        // is painted once and copied from then on, and a growing one is painted where no clip of several
        // rectangles can send the raster engine's blending to worker threads.
        const QChar look = !bold ? u'-' : _grid.hasFocus() ? u'F' : u'b';
        const QString key =
            QStringLiteral("%1 %2 %3 %4")
                .arg(index.row())
                .arg(look)
                .arg(image.isNull() ? QString(artwork.coming ? u'…' : u'x') : QString::number(image.cacheKey()))
                .arg(qRound(amount * 1000));
        // A growing tile reaches past its cell.
        const int reach = amount > 0 ? PlexGridView::kSpacing : PlexGridView::kSpacing / 2;
        _tiles.draw(*painter, option.rect.adjusted(-reach, -reach, reach, reach), key,
                    [&](QPainter& inside, const QRect&) { paintTile(inside, option, *item, artwork, amount, bold); });
    }

    void forgetTiles() { _tiles.clear(); }

private:
    struct Artwork {
        QImage image;
        bool coming = false;  // loading: a spinner stands in for it, else the film glyph
    };

    // Paints one tile: artwork (cover fit) with its watch progress, the title (two lines at most, bold when
    // current) and the parent title or year; a growing tile (amount > 0) is larger, casts a deeper shadow and is
    // framed in the primary colour while the grid has focus.
    void paintTile(QPainter& painter, const QStyleOptionViewItem& option, const plex::PlexItem& item,
                   const Artwork& artwork, double amount, bool bold) const
    {
        const glaze::Theme& theme = glaze::Theme::of(option.widget);
        const glaze::Theme::Colours& colours = theme.colours();
        const QRect cell = option.rect;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        const int textHeight = painter.fontMetrics().height() * 3 + 12;
        QRectF art(cell.left(), cell.top(), cell.width(), std::max(0, cell.height() - textHeight));
        const double scale = 1.0 + (kFocusedScale - 1.0) * amount;
        const QPointF centre = art.center();
        art = QRectF(centre.x() - art.width() * scale / 2, centre.y() - art.height() * scale / 2, art.width() * scale,
                     art.height() * scale);
        const double blur = kShadowFrom + (kShadowTo - kShadowFrom) * amount;
        widgets::fillTranslucent(painter,
                                 art.translated(0, blur / 2).adjusted(-blur / 4, 0, blur / 4, blur / 4).toAlignedRect(),
                                 QColor(0, 0, 0, 90));
        painter.fillRect(art, QColor(30, 30, 30));
        const QImage& image = artwork.image;
        if (!image.isNull()) {
            const QSizeF covered = QSizeF(image.size()).scaled(art.size(), Qt::KeepAspectRatioByExpanding);
            painter.save();
            painter.setClipRect(art);
            painter.drawImage(QRectF(art.center().x() - covered.width() / 2, art.center().y() - covered.height() / 2,
                                     covered.width(), covered.height()),
                              image);
            painter.restore();
        } else if (artwork.coming) {
            paintSpinner(painter, art.center().toPoint(), colours.muted);
        } else {
            paintFilmIcon(painter, art.center().toPoint(), colours.muted);
        }
        if (item.durationMs && *item.durationMs >= 1 && item.viewOffsetMs) {
            const double progress = std::clamp(static_cast<double>(*item.viewOffsetMs) / *item.durationMs, 0.0, 1.0);
            if (progress > 0) {
                const QRectF bar(art.left(), art.bottom() - kProgressHeight, art.width() * progress, kProgressHeight);
                painter.fillRect(bar, colours.accent);
            }
        }
        if (bold && _grid.hasFocus()) {
            painter.setPen(QPen(colours.accent, kFrameWidth));
            painter.drawRect(
                art.adjusted(-kFrameWidth / 2.0, -kFrameWidth / 2.0, kFrameWidth / 2.0, kFrameWidth / 2.0));
        }
        QFont font = option.font;
        font.setBold(bold);
        painter.setFont(font);
        painter.setPen(colours.onSurface);
        const int line = painter.fontMetrics().height();
        // The title keeps below the grown artwork and its frame (the tile may reach past its cell while it grows),
        // at the cell's left edge, where the grid's edge cannot cut it.
        const double framed = bold && _grid.hasFocus() ? kFrameWidth : 0;
        const int titleTop =
            std::max(cell.bottom() - textHeight + 8, static_cast<int>(std::ceil(art.bottom() + framed)) + 4);
        const QRect titleBox(cell.left(), titleTop, cell.width(), line * 2);
        painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         twoLines(painter, item.title, titleBox.width()));
        const QString caption = item.parentTitle && !item.parentTitle->isEmpty() ? *item.parentTitle
                                : item.year                                      ? QString::number(*item.year)
                                                                                 : QString();
        if (!caption.isEmpty()) {
            painter.setFont(option.font);
            painter.setPen(colours.muted);
            painter.drawText(QRect(cell.left(), titleBox.bottom() + 2, cell.width(), line),
                             Qt::AlignLeft | Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(caption, Qt::ElideRight, cell.width()));
        }
        painter.restore();
    }

    // The title cut to two lines with an ellipsis.
    static QString twoLines(const QPainter& painter, const QString& title, int width)
    {
        const QFontMetrics metrics = painter.fontMetrics();
        if (metrics.horizontalAdvance(title) <= width)
            return title;
        int cut = 0;
        while (cut < title.size() && metrics.horizontalAdvance(title.left(cut + 1)) <= width)
            ++cut;
        const int space = title.left(cut).lastIndexOf(u' ');
        if (space > 0)
            cut = space;
        const QString first = title.left(cut);
        const QString rest = title.mid(cut).trimmed();
        return first + u'\n' + metrics.elidedText(rest, Qt::ElideRight, width);
    }

    PlexGridView& _grid;
    mutable widgets::PaintedTileCache _tiles{kRestingTiles};
};

}  // namespace

PlexGridView::PlexGridView(PlexGridModel& model, const glaze::Clock& clock, std::optional<QString> token,
                           QWidget* parent)
    : QListView(parent),
      _model(model),
      _clock(clock),
      _token(std::move(token)),
      _images(new widgets::ImageRequests(this, kArtworkWidth, kArtworkHeight)),
      _animation(clock.createTimer(this))
{
    setObjectName(QStringLiteral("PlexGridView"));
    setModel(&model);
    auto* tiles = new PlexTileDelegate(*this);
    setItemDelegate(tiles);
    connect(&model, &QAbstractItemModel::modelReset, this, [tiles] { tiles->forgetTiles(); });
    // List mode wrapping left to right lays a grid out by arithmetic on the uniform cell size; icon mode would keep
    // a tree of every item's rectangle and rebuild it at each page.
    setViewMode(QListView::ListMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    connect(_images, &widgets::ImageRequests::ready, viewport(), qOverload<>(&QWidget::update));
    _animation->setSingleShot(false);
    connect(_animation.get(), &glaze::Timer::timeout, this, [this] {
        updateFocusTiles();
        if (_clock.nowMs() - _focusStartMs >= kFocusMs)
            _animation->stop();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkLoadMore(); });
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { checkLoadMore(); });
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (const plex::PlexItem* item = _model.item(index.row())) {
            setCurrentRow(index.row());
            if (onSelect)
                onSelect(*item);
        }
    });
    layoutCells();
}

PlexGridView::~PlexGridView() = default;

int PlexGridView::columnsFor(int width)
{
    return std::clamp(width / kColumnWidth, 2, 6);
}

void PlexGridView::layoutCells()
{
    _columns = columnsFor(width());
    // The viewport's margins and half a gap around each tile (the delegate paints it half a gap into its grid
    // cell) make the 32 of space on every side; the cells fill the rest, 24 apart (less one pixel: the view wraps a
    // row that fills its width exactly).
    const int margin = kPadding - kSpacing / 2;
    setViewportMargins(margin, margin, margin, margin);
    const int cellWidth = std::max(1, (width() - 2 * kPadding - (_columns - 1) * kSpacing - 1) / _columns);
    const int cellHeight = static_cast<int>(cellWidth / kCellAspect);
    setGridSize(QSize(cellWidth + kSpacing, cellHeight + kSpacing));
}

void PlexGridView::resizeEvent(QResizeEvent* event)
{
    layoutCells();
    QListView::resizeEvent(event);
}

std::optional<QString> PlexGridView::artworkAddress(const plex::PlexItem& item) const
{
    const std::optional<QUrl> address = plex::plexArtworkAddress(item, _token);
    return address ? std::optional<QString>(address->toString(QUrl::FullyEncoded)) : std::nullopt;
}

QImage PlexGridView::artwork(const QString& address)
{
    return _images->image(address);
}

bool PlexGridView::artworkFailed(const QString& address) const
{
    return _images->failed(address);
}

double PlexGridView::focusAmount(int row) const
{
    const double elapsed = std::clamp(static_cast<double>(_clock.nowMs() - _focusStartMs) / kFocusMs, 0.0, 1.0);
    const double eased = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(elapsed);
    if (row == _current && hasFocus())
        return eased;
    if (row == _previous)
        return 1.0 - eased;
    return 0.0;
}

void PlexGridView::setCurrentRow(int row)
{
    if (row == _current)
        return;
    _previous = _current;
    _current = row;
    _focusStartMs = _clock.nowMs();
    _animation->start(kFrameTickMs);
    const QModelIndex index = _model.index(row);
    if (index.isValid())
        scrollTo(index, QAbstractItemView::EnsureVisible);
    updateFocusTiles();
}

void PlexGridView::updateFocusTiles()
{
    // Only the two tiles that change their look are painted again; a grown tile reaches past its cell. One
    // rectangle around both: under a clip of several rectangles the raster engine blends the tiles on worker
    // threads and the GUI thread waits for them.
    const int reach = kSpacing;
    QRect changed;
    for (int row : {_previous, _current}) {
        const QModelIndex index = _model.index(row);
        if (index.isValid())
            changed |= visualRect(index).adjusted(-reach, -reach, reach, reach);
    }
    if (!changed.isEmpty())
        viewport()->update(changed);
}

bool PlexGridView::move(int row)
{
    const int count = static_cast<int>(_model.items().size());
    if (row < 0 || row >= count)
        return false;
    setCurrentRow(row);
    return true;
}

void PlexGridView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const int count = static_cast<int>(_model.items().size());
    const int column = _current % _columns;
    bool taken = true;
    if (key == Qt::Key_Left && column > 0) {
        move(_current - 1);
    } else if (key == Qt::Key_Right && column < _columns - 1 && _current + 1 < count) {
        move(_current + 1);
    } else if (key == Qt::Key_Up && _current - _columns >= 0) {
        move(_current - _columns);
    } else if (key == Qt::Key_Down) {
        // The row below may be shorter: its last tile then takes the cursor.
        const int below = (_current / _columns + 1) * _columns;
        if (below < count)
            move(std::min(_current + _columns, count - 1));
    } else if (glaze::isActivateKey(key) && !event->isAutoRepeat()) {
        if (const plex::PlexItem* item = _model.item(_current); item && onSelect)
            onSelect(*item);
    } else {
        taken = false;
    }
    event->setAccepted(taken);
}

void PlexGridView::checkLoadMore()
{
    if (!_model.hasMore() || _model.isLoading() || !onLoadMore)
        return;
    const QScrollBar* bar = verticalScrollBar();
    if (bar->maximum() == 0 || bar->value() >= kLoadMoreAt * bar->maximum())
        onLoadMore();
}

}  // namespace korvid::plex_ui
