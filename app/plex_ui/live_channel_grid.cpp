/*
 * Shows live channels as a grid of painted tiles with picture, names, badges and the current guide
 * lines. The model holds the channels and their picture addresses by row, the delegate paints each
 * tile, and the view handles layout, keys and clicks and reports the opened row by a signal.
 * Painting drives loading: a tile asks for its picture and guide when it is drawn, and a picture's
 * arrival repaints the view. Finished tiles are kept under a key made from what they show, so a
 * changed picture, guide or focus leads to a new tile.
 */
#include "app/plex_ui/live_channel_grid.h"

#include "app/widgets/image_loader.h"
#include "glaze/ui/theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace korvid::plex_ui {

namespace {

constexpr int kPictureDecodeWidth = 480;
constexpr int kKeptTiles = 60;  // a few rows beyond a full screen of tiles
constexpr int kPadding = 8;
constexpr double kCornerRadius = 8;
// The growth is limited by the tile's cell, as paintTile cuts the enlarged box to it.
constexpr double kFocusScale = 1.05;
const QColor kTileColour(38, 38, 38);
const QColor kFocusedTileColour(56, 56, 56);
const QColor kPictureBackground(18, 18, 18);
const QColor kHdColour(67, 160, 71);
const QColor kDrmColour(251, 140, 0);
const QColor kTimeshiftColour(30, 136, 229);

void drawLiveGlyph(QPainter& painter, const QRectF& box)
{
    painter.fillRect(box, kPictureBackground);
    // The glyph is sized by the shorter edge, so it fits wide and tall boxes alike: a box of 240
    // by 80 gives a side of 28 and a screen 28 wide and 19.6 high, with two short aerial lines
    // meeting at its top.
    const double side = std::min(box.width(), box.height()) * 0.35;
    const QRectF screen(box.center().x() - side / 2, box.center().y() - side * 0.4, side, side * 0.7);
    painter.setPen(QPen(QColor(200, 200, 200), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(screen, 3, 3);
    painter.drawLine(QPointF(screen.center().x() - side * 0.15, screen.top() - side * 0.2),
                     QPointF(screen.center().x(), screen.top()));
    painter.drawLine(QPointF(screen.center().x() + side * 0.15, screen.top() - side * 0.2),
                     QPointF(screen.center().x(), screen.top()));
}

// Draws a badge at x on the line's baseline box; returns the x after it.
double drawBadge(QPainter& painter, double x, const QRectF& line, const QString& text, const QColor& colour)
{
    const QFontMetricsF metrics(painter.font());
    // The extra 10 leaves 5 on each side of the centred text, and the returned x adds a gap of 6.
    // Text 16 wide at x 8 gives a badge from 8 to 34, and the next one starts at 40.
    const QRectF box(x, line.top(), metrics.horizontalAdvance(text) + 10, line.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, text);
    return box.right() + 6;
}

// One line of text cut with an ellipsis; returns the height used.
double drawLine(QPainter& painter, const QRectF& box, double y, const QString& text, const QColor& colour)
{
    // Measured with the painter's current font, so the caller has to set the font before the call
    // for both the cut and the returned height to be right.
    const QFontMetricsF metrics(painter.font());
    painter.setPen(colour);
    painter.drawText(QRectF(box.left(), y, box.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text, Qt::ElideRight, box.width()));
    return metrics.height();
}

// Clears what lies outside the tile's rounded corners (the tile is painted into an image of its own).
void cutCorners(QPainter& painter, const QRectF& box)
{
    QPainterPath outside;
    outside.addRect(box);
    QPainterPath rounded;
    rounded.addRoundedRect(box, kCornerRadius, kCornerRadius);
    painter.save();
    // Clear mode erases pixels to transparent instead of painting over them. On a shared surface
    // that would wipe out what lies behind the tile, hence the separate image.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillPath(outside.subtracted(rounded), Qt::transparent);
    painter.restore();
}

// Names what a guide line shows, for the tile cache's key.
QString guideKey(const GuideLine& guide)
{
    // The kind comes first, so a loading line and an empty one differ even without programs. Times
    // go in as milliseconds next to the title, so a programme that is merely rescheduled also
    // gives a new key.
    QString key = QString::number(static_cast<int>(guide.kind));
    for (const std::optional<plex::PlexProgram>* program : {&guide.nowNext.now, &guide.nowNext.next}) {
        if (*program) {
            key += QStringLiteral("|%1|%2|%3")
                       .arg((*program)->beginsAt.toMSecsSinceEpoch())
                       .arg((*program)->endsAt.toMSecsSinceEpoch())
                       .arg((*program)->title);
        }
    }
    return key;
}

}  // namespace

void LiveChannelModel::setChannels(std::vector<plex::PlexChannel> channels, std::vector<QString> pictures)
{
    beginResetModel();
    _channels = std::move(channels);
    _pictures = std::move(pictures);
    // Keeps both lists equally long, so that each row has a picture entry: missing ones become
    // empty addresses, which paint takes as "no picture", and surplus ones are dropped.
    _pictures.resize(_channels.size());
    endResetModel();
}

int LiveChannelModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a channel, and channels have no children.
    return parent.isValid() ? 0 : static_cast<int>(_channels.size());
}

QVariant LiveChannelModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // The tiles are painted by hand, so the title given here is what keyboard search and screen
    // readers have to go by.
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return _channels[static_cast<std::size_t>(index.row())].title;
    return {};
}

// The parent has to be the view that shows the tiles: painting looks it up for focus, theme and
// pictures, and draws nothing without it.
LiveChannelDelegate::LiveChannelDelegate(Guide guide, QObject* parent)
    : QStyledItemDelegate(parent), _guide(std::move(guide)), _tiles(kKeptTiles)
{
}

QSize LiveChannelDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The cell size is worked out by the grid's layoutTiles; the fixed size serves just when the
    // parent is no list view.
    const auto* view = qobject_cast<const QListView*>(parent());
    return view ? view->gridSize() : QSize(320, 228);
}

void LiveChannelDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const LiveChannelModel*>(index.model());
    const auto* view = qobject_cast<const QAbstractItemView*>(parent());
    if (!model || !view)
        return;
    const plex::PlexChannel& channel = model->channels()[static_cast<std::size_t>(index.row())];
    // The current tile counts as focused just while the view itself has the keyboard focus, so the
    // highlight goes when focus moves elsewhere on the page.
    const bool focused = view->hasFocus() && view->currentIndex() == index;
    // Asked for on every paint: only tiles in view ask for their picture and guide.
    QImage image;
    if (const QString& address = model->picture(index.row()); !address.isEmpty()) {
        if (widgets::ImageLoader* loader = widgets::ImageLoader::of(view))
            image = loader->image(CachedImageProvider{address, kPictureDecodeWidth, 0});
    }
    const GuideLine guide = _guide ? _guide(channel) : GuideLine{};
    // A picture not yet loaded counts as 0 and later as its own cache key, so its arrival replaces
    // the placeholder tile. The channel is named by its row alone: its title, call sign and badges
    // are not part of the key.
    const QString key = QStringLiteral("%1 %2 %3 ")
                            .arg(index.row())
                            .arg(focused ? u'F' : u'-')
                            .arg(image.isNull() ? 0 : image.cacheKey()) +
                        guideKey(guide);
    _tiles.draw(*painter, option.rect, key,
                [&](QPainter& inside, const QRect&) { paintTile(inside, option, channel, image, guide, focused); });
}

void LiveChannelDelegate::forgetTiles()
{
    // Needed after changes that the key in paint doesn't carry, such as other channels in the same
    // rows or different theme colours.
    _tiles.clear();
}

void LiveChannelDelegate::paintTile(QPainter& painter, const QStyleOptionViewItem& option,
                                    const plex::PlexChannel& channel, const QImage& image, const GuideLine& guide,
                                    bool focused) const
{
    const auto* view = qobject_cast<const QAbstractItemView*>(parent());
    const glaze::Theme& theme = glaze::Theme::of(view);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the gap is taken off each side, so two neighbouring tiles together leave one whole gap
    // between them.
    QRectF box = QRectF(option.rect)
                     .adjusted(LiveChannelGrid::kGap / 2.0, LiveChannelGrid::kGap / 2.0, -LiveChannelGrid::kGap / 2.0,
                               -LiveChannelGrid::kGap / 2.0);
    // The box grows around its centre and is then cut to its cell, so it can't run into a
    // neighbour. If the gap were 12, a tile 300 wide in a cell of 312 would grow to 315 and be cut
    // back to 312.
    if (focused) {
        const QPointF centre = box.center();
        box.setSize(box.size() * kFocusScale);
        box.moveCenter(centre);
        box = box.intersected(QRectF(option.rect));
    }
    QPainterPath clip;
    clip.addRoundedRect(box, kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
    painter.fillRect(box, focused ? kFocusedTileColour : kTileColour);

    const double pictureHeight = box.height() * 0.42;
    const QRectF pictureBox(box.left(), box.top(), box.width(), pictureHeight);
    if (image.isNull()) {
        drawLiveGlyph(painter, pictureBox);
    } else {
        // Cropped to fill the 16:9 box, under a plain rectangle clip: under the rounded one the raster engine would
        // blend the picture on worker threads. Its rounded corners are cut out once the tile is painted.
        const QSizeF filled = QSizeF(image.size()).scaled(pictureBox.size(), Qt::KeepAspectRatioByExpanding);
        // Laid under the picture so that logos with transparent parts stand on the dark background
        // and not on the tile's colour, which changes with focus.
        painter.fillRect(pictureBox, kPictureBackground);
        painter.save();
        painter.setClipRect(pictureBox.toAlignedRect());
        // Centred, so the surplus is cut equally on both sides. A picture of 480 by 270 in a box
        // of 300 by 90 is scaled to 300 by 168.75, and about 39 is lost at the top and at the
        // bottom.
        painter.drawImage(QRectF(pictureBox.center().x() - filled.width() / 2,
                                 pictureBox.center().y() - filled.height() / 2, filled.width(), filled.height()),
                          image);
        painter.restore();
    }

    const QRectF text = QRectF(box.left() + kPadding, pictureBox.bottom() + 4, box.width() - 2 * kPadding,
                               box.bottom() - pictureBox.bottom() - 4 - kPadding / 2.0);
    // This replaces the rounded clip instead of narrowing it. Lines that don't fit the tile's
    // height are cut off at the text area, so no step below has to check the room left.
    painter.setClipRect(text.adjusted(0, 0, 0, kPadding / 2.0));
    QFont font = option.font;
    font.setPointSizeF(11);
    font.setBold(true);
    painter.setFont(font);
    double y = text.top();
    // From here y is the top of the next line: each part that is drawn moves it down by its own
    // height, and a part left out leaves no gap.
    y += drawLine(painter, text, y, channelHeadline(channel), theme.colours().onSurface);
    font.setBold(false);
    font.setPointSizeF(9.5);
    painter.setFont(font);
    // A missing call sign becomes an empty text, which differs from any real title, so the title
    // line is drawn then too. It is left out just when both are the same.
    const QString callSign = channel.callSign.value_or(QString());
    if (callSign != channel.title)
        y += drawLine(painter, text, y, channel.title, theme.colours().secondaryText);
    // The timeshift value counts by being set, not by its size, so a set value of 0 still gives a
    // badge.
    if (channel.hd || channel.drm || channel.timeshiftSeconds) {
        QFont small = font;
        small.setPointSizeF(8);
        painter.setFont(small);
        const QRectF line(text.left(), y + 2, text.width(), QFontMetricsF(small).height() + 2);
        double x = text.left();
        if (channel.hd)
            x = drawBadge(painter, x, line, QStringLiteral("HD"), kHdColour);
        if (channel.drm)
            x = drawBadge(painter, x, line, QStringLiteral("DRM"), kDrmColour);
        if (channel.timeshiftSeconds)
            drawBadge(painter, x, line, formatTimeshift(*channel.timeshiftSeconds), kTimeshiftColour);
        // The badge line starts 2 below y, so adding 4 to its height leaves 2 free beneath it as
        // well.
        y += line.height() + 4;
        // The guide lines are measured and drawn with the painter's font, so the larger one has to
        // be put back after the badges.
        painter.setFont(font);
    }

    const QColor dim = theme.colours().dimText;
    switch (guide.kind) {
        case GuideLine::Kind::None:
            break;
        case GuideLine::Kind::Loading:
            drawLine(painter, text, y, QStringLiteral("Loading guide…"), dim);
            break;
        case GuideLine::Kind::Failed:
            drawLine(painter, text, y, QStringLiteral("Guide unavailable"), dim);
            break;
        case GuideLine::Kind::Empty:
            drawLine(painter, text, y, QStringLiteral("No guide data"), dim);
            break;
        case GuideLine::Kind::Programs:
            // Either programme may be missing. Without a current one, the next programme moves up
            // into its place, as y hasn't moved.
            if (const auto& now = guide.nowNext.now) {
                y += drawLine(painter, text, y, QStringLiteral("Now · ") + now->title, theme.colours().onSurface);
                y += drawLine(painter, text, y,
                              formatTime(now->beginsAt) + QStringLiteral(" – ") + formatTime(now->endsAt), dim);
            }
            if (const auto& next = guide.nowNext.next) {
                y += drawLine(painter, text, y, QStringLiteral("Next · ") + next->title, dim);
                drawLine(painter, text, y, formatTime(next->beginsAt), dim);
            }
            break;
    }
    // The clip has to go first, because the corners lie outside the text area and couldn't be
    // cleared under it. The focus frame follows the cut, so its outer edge isn't cut away.
    painter.setClipping(false);
    cutCorners(painter, box);
    if (focused) {
        painter.setPen(QPen(theme.colours().focus, 3));
        painter.setBrush(Qt::NoBrush);
        // Moved in by half the pen's width of 3, so the whole line lies inside the tile's box.
        painter.drawRoundedRect(box.adjusted(1.5, 1.5, -1.5, -1.5), kCornerRadius, kCornerRadius);
    }
    painter.restore();
}

LiveChannelGrid::LiveChannelGrid(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("PlexLiveTvGrid"));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    // Lets the view use one size for all tiles instead of asking the delegate for each row.
    setUniformItemSizes(true);
    setWrapping(true);
    // Nothing is ever selected: the current index alone marks the tile that keys act on and that
    // paint highlights.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT channelOpened(index.row());
    });
    followPictures();
}

void LiveChannelGrid::showEvent(QShowEvent* event)
{
    QListView::showEvent(event);
    followPictures();
}

void LiveChannelGrid::followPictures()
{
    // The grid is made before its page joins the window, whose image loader it then finds: a picture that arrives
    // repaints the tiles, which otherwise keep their placeholder until something else redraws them.
    widgets::ImageLoader* loader = widgets::ImageLoader::of(this);
    // The grid can be shown many times; returning for a loader already followed keeps a picture's
    // arrival from being connected twice.
    if (!loader || loader == _pictures)
        return;
    // Drops just the old loader's connections to the viewport, so a grid moved to another window
    // no longer repaints for the former one's pictures.
    if (_pictures)
        disconnect(_pictures, nullptr, viewport(), nullptr);
    _pictures = loader;
    connect(loader, &widgets::ImageLoader::imageReady, viewport(), [this] { viewport()->update(); });
}

void LiveChannelGrid::keyPressEvent(QKeyEvent* event)
{
    // Handled before the base class, so that these keys open the channel. With no current tile
    // they fall through to the normal handling.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Select) {
        if (currentIndex().isValid()) {
            Q_EMIT channelOpened(currentIndex().row());
            event->accept();
            return;
        }
    }
    // Taken before the base class moves the current index; comparing the two afterwards is how a
    // key press at the grid's edge is noticed.
    const QModelIndex before = currentIndex();
    QListView::keyPressEvent(event);
    // Arrows that moved nothing (the grid's edge) go on to the page's arrow-key focus.
    const bool arrow = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down || event->key() == Qt::Key_Left ||
                       event->key() == Qt::Key_Right;
    if (arrow && currentIndex() == before)
        event->ignore();
}

void LiveChannelGrid::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    layoutTiles();
}

void LiveChannelGrid::layoutTiles()
{
    // Room is kept for the scroll bar, which shows once the rows outgrow the view and narrows the view's layout.
    const int room = viewport()->width() - style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 2;
    // The columns share the room in whole pixels, and the remainder stays free at the right: a
    // room of 982 with four columns gives 245 each. The lower limit of 1 keeps the width above
    // zero when the view is still narrower than the scroll bar.
    const int span = std::max(1, room / columns());
    const QSize grid(span, static_cast<int>(span / kTileAspect));
    // Set just when it differs, since a new grid size makes the view lay out its tiles again,
    // which would be wasted work on each resize event that leaves the size as it was.
    if (grid != gridSize())
        setGridSize(grid);
}

}  // namespace korvid::plex_ui
