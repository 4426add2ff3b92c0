/*
 * Measures and paints search rows straight from the SearchResultsModel records, choosing the
 * layout by row kind. The view asks sizeHint for a row's height and paint for its content; both
 * take their padding from the same theme looks, so they have to change together. Posters and
 * artwork go through the window's ImageLoader, channel logos through _logos. A picture that is not
 * there yet leaves its box empty, and the loader's signals later repaint the viewport, which runs
 * paint again and finds the image.
 */
#include "app/search/search_row_delegate.h"

#include "app/search/air_time.h"
#include "app/plex_client/plex_artwork.h"
#include "app/plex_ui/plex_item_text.h"
#include "app/search/plex_result.h"
#include "app/search/search_looks.h"
#include "app/search/search_results_model.h"
#include "app/widgets/cached_network_image.h"
#include "app/widgets/channel_logo.h"
#include "app/widgets/get_cached_image.h"
#include "app/widgets/image_loader.h"
#include "app/widgets/image_requests.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace korvid::search {

namespace {

constexpr int kHeaderHeight = 36;
constexpr int kProgrammeHeight = 56;
constexpr int kLineGap = 4;
constexpr int kImageGap = 12;
constexpr int kPlexSubtitlePixels = 12;
constexpr int kPlexServerPixels = 11;

// One line of text cut with an ellipsis; drawn as plain text whatever it holds.
void drawLine(QPainter& painter, const QRect& box, const QString& text, int flags = Qt::AlignLeft | Qt::AlignVCenter)
{
    // The text is cut to the metrics of the painter's current font, so callers set the font before
    // they call this.
    painter.drawText(box, flags | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, box.width()));
}

// The picture, or, without one or after a failure, what stands in for it (a Plex row's placeholder box when given).
void paintPicture(QPainter& painter, const QRect& box, const QString& address, const QAbstractItemView& view,
                  const glaze::ElementLook* placeholder = nullptr)
{
    widgets::ImageLoader* loader = widgets::ImageLoader::of(&view);
    // The icon takes half the shorter side: 25 pixels in a 50 by 50 box.
    const int glyph = std::min(box.width(), box.height()) / 2;
    const auto standIn = [&] {
        if (!placeholder) {
            widgets::paintMovieIcon(painter, box, glyph);
            return;
        }
        glaze::Theme::of(&view).paintBox(painter, box, *placeholder);
        widgets::paintMovieIcon(painter, box, glyph, placeholder->foreground);
    };
    if (!loader || !widgets::isNetworkImageAddress(address)) {
        standIn();
        return;
    }
    // The image request and the status query below use this same provider, so both concern one
    // address and size.
    const CachedImageProvider provider{address, box.width(), box.height(), 1.0};
    const QImage image = loader->image(provider);
    if (!image.isNull())
        widgets::paintScaledDown(painter, box, image);
    else if (loader->status(provider) == widgets::ImageLoader::Status::Failed)
        standIn();
}

QFont withPixels(QFont font, int pixels)
{
    font.setPixelSize(pixels);
    return font;
}

// Plex rows: artwork, then the title, the subtitle (when there is one) and the server's name.
void paintPlexRow(QPainter& painter, const QRect& inner, const XChannelSearch& row, const glaze::ElementLook& look,
                  const QAbstractItemView& view)
{
    const glaze::Theme& theme = glaze::Theme::of(&view);
    // Rows of kind plex must carry their item: it is read here without a check.
    const PlexResult& plex = *row.plex;
    const QRect picture(inner.left(), inner.top() + (inner.height() - SearchRowDelegate::kImageSide) / 2,
                        SearchRowDelegate::kImageSide, SearchRowDelegate::kImageSide);
    const std::optional<QUrl> artwork = korvid::plex::plexArtworkAddress(plex.item, plex.accountToken);
    const glaze::ElementLook placeholder = theme.look(glaze::ThemeElement::Placeholder, glaze::ThemeState::Normal);
    paintPicture(painter, picture, artwork ? artwork->toString(QUrl::FullyEncoded) : QString(), view, &placeholder);

    // QRect::right() is the last pixel inside, hence the + 1. With inner from 10 to 309, the
    // picture ends at 59, the text starts at 72 and is 309 - 59 - 12 = 238 wide, so it ends at 309
    // again.
    const QRect text(picture.right() + 1 + kImageGap, inner.top(), inner.right() - picture.right() - kImageGap,
                     inner.height());
    const QString subtitle = plex_ui::plexSubtitle(plex.item);
    // The height is shared by the lines really shown, so a row without a subtitle leaves no hole.
    // At 50 pixels that gives 25 each for two lines, or 16 each for three with 2 left over at the
    // bottom.
    const int lines = subtitle.isEmpty() ? 2 : 3;
    const int lineHeight = text.height() / lines;
    QRect line(text.left(), text.top(), text.width(), lineHeight);
    QFont title = look.font;
    title.setWeight(QFont::DemiBold);
    painter.setFont(title);
    painter.setPen(look.foreground);
    drawLine(painter, line, plex.item.title);
    if (!subtitle.isEmpty()) {
        line.translate(0, lineHeight);
        painter.setFont(withPixels(look.font, kPlexSubtitlePixels));
        painter.setPen(theme.colours().dimText);
        drawLine(painter, line, subtitle);
    }
    // Moves on from the last line drawn, so the server's name comes second or third depending on
    // the subtitle.
    line.translate(0, lineHeight);
    painter.setFont(withPixels(look.font, kPlexServerPixels));
    painter.setPen(theme.colours().secondaryText);
    drawLine(painter, line, row.providerName);
}

// Empty when the row has neither a movie nor a series.
QString posterOf(const XChannelSearch& row)
{
    if (row.stream)
        return row.stream->streamIcon;
    return row.seriesInfo ? row.seriesInfo->cover : QString();
}

}  // namespace

SearchRowDelegate::SearchRowDelegate(QAbstractItemView& view, std::function<qint64()> now,
                                     std::function<int()> highlighted,
                                     std::function<QString(const XChannel&)> channelLogo)
    : QStyledItemDelegate(&view),
      _view(view),
      _now(std::move(now)),
      _highlighted(std::move(highlighted)),
      _channelLogo(std::move(channelLogo)),
      _logos(new widgets::ImageRequests(&view, kLogoSize, kLogoSize))
{
    if (widgets::ImageLoader* loader = widgets::ImageLoader::of(&view)) {
        // The signals are not traced back to a row, so the whole viewport is updated; Qt merges
        // several updates into one paint. The QPointer covers a loader signal that arrives after
        // the viewport is gone, and the connections end with the delegate, their context object.
        const auto repaint = [viewport = QPointer<QWidget>(view.viewport())] {
            if (viewport)
                viewport->update();
        };
        connect(loader, &widgets::ImageLoader::imageReady, this, repaint);
        connect(loader, &widgets::ImageLoader::imageFailed, this, repaint);
    }
}

QSize SearchRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const SearchResultsModel*>(index.model());
    const int rowWidth = option.rect.width();
    // With another model type, a proxy for instance, rows get the header height and paint draws
    // nothing.
    if (!model)
        return {rowWidth, kHeaderHeight};
    const XChannelSearch& row = model->row(index.row());
    if (row.isHeader())
        return {rowWidth, kHeaderHeight};
    if (row.kind == SearchRowKind::programme)
        return {rowWidth, kProgrammeHeight};
    // The padding comes from the look without highlight, so a row keeps its height when the cursor
    // moves onto it.
    const QMargins padding = searchRowLook(glaze::Theme::of(&_view), false).padding;
    return {rowWidth, kImageSide + padding.top() + padding.bottom()};
}

void SearchRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const SearchResultsModel*>(index.model());
    if (!model)
        return;
    // A reference into the model's rows, valid only until the next setRows; nothing here may keep
    // it after painting.
    const XChannelSearch& row = model->row(index.row());
    const glaze::Theme& theme = glaze::Theme::of(&_view);
    // Each way out below calls restore, and a new early return has to do so too, or this row's
    // font and pen carry over to the next.
    painter->save();
    if (row.isHeader()) {
        const glaze::ElementLook look = sectionTitleLook(theme);
        theme.paintBox(*painter, option.rect, look);
        painter->setFont(look.font);
        painter->setPen(look.foreground);
        drawLine(*painter, option.rect - look.padding, row.category);
        painter->restore();
        return;
    }
    // Asked afresh at each paint, so a cursor move needs only a repaint and no model change.
    // Headers have already returned and never get the highlight.
    const bool highlighted = index.row() == _highlighted();
    const glaze::ElementLook look = searchRowLook(theme, highlighted);
    theme.paintBox(*painter, option.rect, look);
    const QRect inner = option.rect - look.padding;
    QFont bold = look.font;
    bold.setBold(true);
    const QColor secondary = theme.colours().secondaryText;

    if (row.kind == SearchRowKind::programme) {
        // Two equal lines with kLineGap between them: an inner height of 44 gives (44 - 4) / 2 =
        // 20 each.
        const int lineHeight = (inner.height() - kLineGap) / 2;
        const QString channelName =
            row.channel && !row.channel->name.isEmpty() ? row.channel->name : QStringLiteral("Unknown Channel");
        painter->setFont(bold);
        painter->setPen(look.foreground);
        // Programme rows must carry their program, as its start and title are read unchecked. Only
        // the channel may be missing or nameless.
        drawLine(*painter, QRect(inner.left(), inner.top(), inner.width(), lineHeight),
                 channelName + QStringLiteral(" • ") + formatFutureAirTime(row.program->start, _now()));
        painter->setFont(look.font);
        painter->setPen(secondary);
        drawLine(*painter, QRect(inner.left(), inner.top() + lineHeight + kLineGap, inner.width(), lineHeight),
                 row.program->title);
        painter->restore();
        return;
    }

    if (row.kind == SearchRowKind::plex) {
        paintPlexRow(*painter, inner, row, look, _view);
        painter->restore();
        return;
    }
    const QRect picture(inner.left(), inner.top() + (inner.height() - kImageSide) / 2, kImageSide, kImageSide);
    if (row.kind == SearchRowKind::channel && row.channel)
        widgets::paintChannelLogo(*painter, picture, _channelLogo ? _channelLogo(*row.channel) : QString(), *_logos);
    else
        paintPicture(*painter, picture, posterOf(row), _view);
    const QRect text(picture.right() + 1 + kImageGap, inner.top(), inner.right() - picture.right() - kImageGap,
                     inner.height());
    painter->setFont(bold);
    painter->setPen(look.foreground);
    // A programme with an empty title counts as none: the name then gets the full height and is
    // centred, rather than sitting above a blank line.
    const bool withProgramme = row.kind == SearchRowKind::channel && row.program && !row.program->title.isEmpty();
    if (!withProgramme) {
        drawLine(*painter, text, row.name());
        painter->restore();
        return;
    }
    const int lineHeight = text.height() / 2;
    drawLine(*painter, QRect(text.left(), text.top(), text.width(), lineHeight), row.name());
    painter->setFont(look.font);
    painter->setPen(secondary);
    drawLine(*painter, QRect(text.left(), text.top() + lineHeight, text.width(), lineHeight), row.program->title);
    painter->restore();
}

}  // namespace korvid::search
