/*
 * Runs one list view on two levels, category tiles or the posters of one opened category, and
 * moves its highlight from the keys given to handleKey(). The open category decides the level, so
 * it is set first and reloadTiles() then fills the model and sizes the cells to match. _selected
 * is the highlighted row, or -1 for none, and select() brings the view's current index and the
 * posted text into line with it. A reload resets the model, which drops the current index, so
 * handleKey() calls takeFocus() after opening a category.
 */
#include "app/guide/guide_stream_grid.h"

#include "app/foundation/globals.h"
#include "app/guide/guide_services.h"
#include "app/guide/stream_tile_model.h"
#include "app/widgets/image_loader.h"

#include <QScrollBar>

namespace korvid::guide {

GuideStreamGrid::GuideStreamGrid(GuideServices& services, Post post, QWidget* parent)
    : QListView(parent), _services(services), _post(std::move(post)), _model(new StreamTileModel(this))
{
    setObjectName(QStringLiteral("GuideStreamGrid"));
    // The guide keeps the keyboard and hands the keys over; the grid never takes focus itself.
    setFocusPolicy(Qt::NoFocus);
    setViewMode(QListView::IconMode);
    // Icon mode defaults to free movement, where tiles can be dragged; static keeps the rows that
    // the key arithmetic relies on.
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("QListView { background: black; }"));
    setModel(_model);
    setItemDelegate(new StreamTileDelegate(this));
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            activate(_model->tiles()[static_cast<size_t>(index.row())]);
    });
    // The delegate draws a placeholder until a poster has loaded, so a finished image needs a
    // repaint to appear. The loader is looked up just once, here.
    if (widgets::ImageLoader* loader = widgets::ImageLoader::of(this))
        connect(loader, &widgets::ImageLoader::imageReady, viewport(), [this] { viewport()->update(); });
}

GuideStreamGrid::~GuideStreamGrid() = default;

const std::vector<StreamTile>& GuideStreamGrid::tiles() const
{
    return _model->tiles();
}

int GuideStreamGrid::itemCount() const
{
    return static_cast<int>(_model->tiles().size());
}

// Holds back 100 pixels of the window's width and returns at least 1, so callers can divide by it.
// A 1280 pixel window gives 1180 / 95 = 12 category columns or 1180 / 110 = 10 poster columns.
int GuideStreamGrid::columnCount() const
{
    const int span = categoryOpen() ? kPosterSpan : kCategorySpan;
    return std::max(1, (window()->width() - 100) / span);
}

void GuideStreamGrid::setType(GuideMode mode)
{
    _mode = mode;
    reloadTiles();
}

void GuideStreamGrid::showCategories()
{
    _openSource.clear();
    _openCategory.clear();
    _selected = 0;
    reloadTiles();
}

void GuideStreamGrid::reloadTiles()
{
    _model->setTiles(categoryOpen() ? itemTiles(_services.globals, _mode, _openSource, _openCategory)
                                    : categoryTiles(_services.globals, _mode));
    const int columns = columnCount();
    // The columns share the real viewport width; the nominal span serves while that width is still
    // 0.
    const int span =
        viewport()->width() > 0 ? viewport()->width() / columns : (categoryOpen() ? kPosterSpan : kCategorySpan);
    setGridSize(QSize(span, categoryOpen() ? span + 50 : span));
    // A shorter list pulls the selection back to its last tile, and an empty one makes it -1.
    _selected = std::min(_selected, itemCount() - 1);
}

void GuideStreamGrid::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    const int span = std::max(1, viewport()->width() / columnCount());
    setGridSize(QSize(span, categoryOpen() ? span + 50 : span));
}

void GuideStreamGrid::takeFocus()
{
    select(itemCount() > 0 ? 0 : -1);
}

void GuideStreamGrid::select(int index)
{
    _selected = index;
    setCurrentIndex(index >= 0 ? _model->index(index) : QModelIndex());
    if (index >= 0)
        scrollTo(_model->index(index));
    viewport()->update();
    postSelection();
}

void GuideStreamGrid::postSelection()
{
    if (_selected < 0 || _selected >= itemCount() || !_post)
        return;
    const StreamTile& tile = _model->tiles()[static_cast<size_t>(_selected)];
    if (tile.kind == StreamTile::Kind::Category)
        _post(tile.name, QStringLiteral("Select to view items"), {});
    else
        _post(tile.name, tile.plot, tile.picture);
}

GuideStreamGrid::KeyResult GuideStreamGrid::handleKey(int key)
{
    const int columns = columnCount();
    const int count = itemCount();
    switch (key) {
        case Qt::Key_Right:
            // With 10 columns, Right on tile 9 stays put because 10 % 10 is 0.
            if (_selected + 1 < count && (_selected + 1) % columns != 0)
                select(_selected + 1);
            return KeyResult::Handled;
        case Qt::Key_Left:
            if (_selected <= 0 || _selected % columns == 0) {
                select(-1);
                return KeyResult::HandBack;
            }
            select(_selected - 1);
            return KeyResult::Handled;
        case Qt::Key_Down:
            // With 10 columns and 15 tiles, Down from tile 7 would need tile 17, so it stays
            // rather than jumping to the end of the short last row.
            if (_selected + columns < count)
                select(_selected + columns);
            return KeyResult::Handled;
        case Qt::Key_Up:
            if (_selected - columns >= 0)
                select(_selected - columns);
            return KeyResult::Handled;
        default:
            break;
    }
    if (_selected < 0 || _selected >= count)
        return KeyResult::Ignored;
    // A copy, because reloadTiles() replaces the vector this tile lives in.
    const StreamTile tile = _model->tiles()[static_cast<size_t>(_selected)];
    if (tile.kind == StreamTile::Kind::Category) {
        _openSource = tile.source;
        _openCategory = tile.categoryId;
        _selected = 0;
        reloadTiles();
        takeFocus();
    } else {
        activate(tile);
    }
    return KeyResult::Handled;
}

// The tile's item is a position in the catalogue's own list, not a row of the sorted grid, so the
// list is found again by source and category. The bounds check covers a list that has shrunk since
// the tiles were built.
void GuideStreamGrid::activate(const StreamTile& tile)
{
    Globals& globals = _services.globals;
    if (tile.kind == StreamTile::Kind::Movie) {
        const auto* lists = globals.p.vodStreams.find(tile.source);
        const std::vector<XStream>* movies = lists ? lists->find(tile.categoryId) : nullptr;
        if (!movies || tile.item >= static_cast<int>(movies->size()))
            return;
        const XStream& movie = (*movies)[static_cast<size_t>(tile.item)];
        globals.logger().logI(QStringLiteral("launchStreamDetails for stream: ") + movie.name);
        if (_services.openStreamDetails)
            _services.openStreamDetails(tile.source, movie);
    } else if (tile.kind == StreamTile::Kind::Series) {
        const auto* lists = globals.p.seriesStreams.find(tile.source);
        const std::vector<XSeriesInfo>* series = lists ? lists->find(tile.categoryId) : nullptr;
        if (!series || tile.item >= static_cast<int>(series->size()))
            return;
        globals.logger().logI(QStringLiteral("launchSeriesDetails"));
        if (_services.openSeriesDetails)
            _services.openSeriesDetails(tile.source, (*series)[static_cast<size_t>(tile.item)]);
    }
}

}  // namespace korvid::guide
