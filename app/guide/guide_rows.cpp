/*
 * Keeps and paints the channel rows with their programme cells, following the focus model. A
 * change in the model reaches onFocusChanged(), which reloads the channels if needed, scrolls the
 * current row into view and asks for a repaint. reload() fetches the channels and
 * refreshProgrammes() their programmes and cells, so painting only reads what is stored. The
 * current row is not stored but found by source and stream id, which keeps it right when the list
 * changes.
 */
#include "app/guide/guide_rows.h"

#include "app/guide/channel_picture.h"
#include "app/guide/list_focus_model.h"
#include "glaze/clock.h"
#include "glaze/ui/theme.h"

#include <QPainter>
#include <QTextLayout>

namespace korvid::guide {

namespace {

const QColor kCellShade(0, 0, 0, 115);        // black at 45 %
const QColor kFaintWhite(255, 255, 255, 31);  // white at 12 %
const QColor kCellLine(128, 128, 128);
const QColor kCurrentLine(96, 125, 139);  // blue-grey
constexpr int kRowPictureWidth = 80;
constexpr int kRowPictureHeight = 30;
constexpr int kPictureGap = 5;

// Up to two lines of plain text, the last cut with an ellipsis.
void drawClippedText(QPainter& painter, const QRectF& box, const QString& text)
{
    const QFontMetricsF metrics(painter.font());
    const qreal lineHeight = metrics.lineSpacing();
    // At least one line is drawn even if the box is lower than the font. A 37 px row holds two
    // lines at a spacing of 17 but one at 20.
    const int lines = std::max(1, std::min(GuideRows::kMaxTitleLines, static_cast<int>(box.height() / lineHeight)));
    QTextLayout layout(text, painter.font());
    layout.beginLayout();
    QStringList shown;
    int lastStart = 0;
    int consumed = 0;
    for (int i = 0; i < lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        // Start and end of the latest line are kept to tell afterwards whether text is left over
        // and from where to cut it.
        lastStart = line.textStart();
        consumed = lastStart + line.textLength();
        shown << text.mid(lastStart, line.textLength());
    }
    layout.endLayout();
    if (shown.isEmpty())
        return;
    // The last line is taken again from its start to the end of the whole text, so the ellipsis
    // stands for all that did not fit.
    if (consumed < text.size())
        shown.last() = metrics.elidedText(text.mid(lastStart), Qt::ElideRight, box.width());
    // Centres the block: two 17 px lines in 37 px start 1.5 px below the top.
    const qreal top = box.top() + (box.height() - lineHeight * shown.size()) / 2;
    for (int i = 0; i < shown.size(); ++i)
        painter.drawText(QRectF(box.left(), top + i * lineHeight, box.width(), lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, shown[i].trimmed());
}

// Draws only the left and bottom edges; the right edge is the left line of the next cell, so
// shared borders are not drawn twice.
void drawCellLines(QPainter& painter, const QRectF& cell, const QColor& colour)
{
    painter.setPen(colour);
    painter.drawLine(cell.topLeft(), cell.bottomLeft());
    painter.drawLine(cell.bottomLeft(), cell.bottomRight());
}

}  // namespace

GuideRows::GuideRows(GuideServices& services, ListFocusModel& focus, QWidget* parent)
    : QWidget(parent), _services(services), _focus(focus)
{
    setObjectName(QStringLiteral("GuideRows"));
    // The rows never take the keyboard focus; the guide handles the keys and the focus model
    // brings the result here.
    setFocusPolicy(Qt::NoFocus);
    connect(&_focus, &ListFocusModel::changed, this, &GuideRows::onFocusChanged);
    watchChannelPictures(this);
}

QString GuideRows::emptyRowText(const XChannel& channel)
{
    // Long names are the ones the channel cell cuts, so the empty row shows them whole.
    return channel.name.size() > kLongNameLength ? channel.name : kNoInformation;
}

// Both parts must match, so the same stream id under another source is not current. The id is
// compared as decimal text, the form the guide's state uses.
int GuideRows::currentRow() const
{
    for (int i = 0; i < static_cast<int>(_rows.size()); ++i) {
        const GuideChannel& row = _rows[static_cast<size_t>(i)].channel;
        if (row.source == _source && QString::number(row.channel.streamId) == _channelId)
            return i;
    }
    return -1;
}

// Replaces the whole list with the slice around the given channel. Source and id are stored first
// because currentRow() compares against them.
void GuideRows::reload(const QString& source, const QString& channelId)
{
    _source = source;
    _channelId = channelId;
    _rows.clear();
    if (_services.channelSlice) {
        for (GuideChannel& channel : _services.channelSlice(source, channelId))
            _rows.push_back(Row{std::move(channel), {}, {}});
    }
    refreshProgrammes();
    const int current = currentRow();
    // From the third row on, the current row goes to the top; for rows 0 and 1, or when the
    // channel is not found, the list shows from its start.
    _firstShown = current >= 2 ? current : 0;
    update();
}

// Fetches programmes and lays out cells for the rows already held. It must run again when the
// window's width or the half hour changes, since the cells keep the positions worked out here.
void GuideRows::refreshProgrammes()
{
    const QSize window = this->window()->size();
    const int columns = guide_geometry::getMaxNumberShowTimes(window);
    const double columnWidth = static_cast<double>(guide_geometry::programmeAreaWidth(window)) / columns;
    const QDateTime now = _services.clock.now();
    const qint64 windowStart = now.toSecsSinceEpoch();
    const qint64 slotStart = guide_geometry::getFirstGuideDateTime(now).toSecsSinceEpoch();
    for (Row& row : _rows) {
        row.programmes = _services.sortedPrograms
                             ? _services.sortedPrograms(row.channel.channel.epgChannelId, windowStart,
                                                        windowStart + columns * guide_geometry::kSlotSeconds)
                             : std::vector<EpgProg>{};
        // Cells hold indexes into row.programmes, so the two must always be replaced together.
        row.cells = guide_geometry::layoutProgrammeCells(row.programmes, slotStart, columnWidth);
    }
    update();
}

void GuideRows::onFocusChanged()
{
    if (!_focus.currentChannelId().isEmpty()) {
        _programIndex = _focus.index();
        // A move to another programme in the same row keeps the loaded list and only repaints; a
        // new channel, a new source or the model's reload flag fetches again.
        if (_focus.reloadList() || _focus.currentChannelId() != _channelId || _focus.currentSource() != _source)
            reload(_focus.currentSource(), _focus.currentChannelId());
        scrollIfNecessary();
        update();
    } else if (_focus.toolbarFocus()) {
        // Without a channel in the model the stored one stays current, and the repaint merely dims
        // its highlight.
        update();
    }
}

int GuideRows::shownRowCount() const
{
    // Counts whole rows only: a height of 400 gives 10, though paintEvent() also draws the cut
    // eleventh.
    return std::max(1, height() / guide_geometry::kRowHeight);
}

void GuideRows::scrollIfNecessary()
{
    const int index = currentRow();
    if (index < 0)
        return;
    const int last = _firstShown + shownRowCount() - 1;
    if (index < _firstShown)
        _firstShown = index;
    else if (index > last)
        _firstShown = std::max(0, index - 1);
}

void GuideRows::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setClipRect(rect());
    const int current = currentRow();
    int y = 0;
    // Stops at the lower edge, so the cost depends on the height and not on the number of
    // channels.
    for (int i = _firstShown; i < static_cast<int>(_rows.size()) && y < height(); ++i) {
        paintRow(painter, _rows[static_cast<size_t>(i)], y, i == current);
        y += guide_geometry::kRowHeight;
    }
}

void GuideRows::paintRow(QPainter& painter, const Row& row, int y, bool current) const
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    const int rowHeight = guide_geometry::kRowHeight;
    // The tint of the current row goes down first, because the channel and programme cells are
    // half transparent and let it show through.
    const QRectF rowBox(0, y, width(), rowHeight);
    if (current)
        painter.fillRect(rowBox, kFaintWhite);

    QFont font = painter.font();
    font.setPointSize(14);
    painter.setFont(font);

    const QRectF channelBox(0, y, guide_geometry::kChannelCellWidth, rowHeight);
    painter.fillRect(channelBox, kCellShade);
    const QRectF picture(kPictureGap, y + (rowHeight - kRowPictureHeight) / 2.0, kRowPictureWidth, kRowPictureHeight);
    paintChannelPicture(painter, picture, _services.globals, row.channel.channel, this);
    painter.setPen(Qt::white);
    // The picture spans 5 to 85, so the name starts at 90 and has 148 px up to 2 px before the
    // column's end.
    const double nameLeft = picture.right() + kPictureGap;
    drawClippedText(painter, QRectF(nameLeft, y, channelBox.right() - nameLeft - 2, rowHeight),
                    row.channel.channel.name);
    drawCellLines(painter, channelBox, current ? kCurrentLine : kCellLine);

    const double areaLeft = guide_geometry::kChannelCellWidth;
    // With no cells, one cell across the whole programme area carries the fallback text; it is
    // never highlighted.
    if (row.cells.empty()) {
        const QSize window = this->window()->size();
        const QRectF cell(areaLeft, y, guide_geometry::programmeAreaWidth(window), rowHeight);
        painter.fillRect(cell, kFaintWhite);
        painter.setPen(Qt::white);
        drawClippedText(painter, cell.adjusted(4, 0, -4, 0), emptyRowText(row.channel.channel));
        drawCellLines(painter, cell, kCellLine);
        return;
    }
    for (const guide_geometry::ProgrammeCell& cell : row.cells) {
        const QRectF box(areaLeft + cell.x, y, cell.width, rowHeight);
        // A gap has programme -1 and can never be the focused one.
        const bool highlighted = current && cell.programme >= 0 && cell.programme == _programIndex;
        QColor background = kFaintWhite;
        if (highlighted) {
            background = theme.colours().info;
            // While the toolbar has the focus, the programme keeps a faint highlight (alpha 26 of
            // 255) that marks the place to return to.
            if (_focus.toolbarFocus())
                background.setAlpha(26);
        }
        painter.fillRect(box, background);
        if (cell.programme >= 0) {
            painter.setPen(Qt::white);
            drawClippedText(painter, box.adjusted(4, 0, -4, 0),
                            row.programmes[static_cast<size_t>(cell.programme)].title);
        }
        drawCellLines(painter, box, kCellLine);
    }
}

}  // namespace korvid::guide
