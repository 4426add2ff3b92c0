/*
 * Builds the list of an item's children and ends the dialog's route with the row that was picked.
 * The constructor turns each child into one model row whose roles hold finished texts, artwork
 * address, progress and playable flag; the delegate paints from those roles and asks the image
 * loader for a thumbnail as it paints. Clicks and activate keys meet in the list's chosen signal,
 * which the dialog hands to finishRouteOf as a row number. Rows are appended in the order of the
 * children passed in, so that number is also the child's position there. Closing finishes the
 * route without a value.
 */
#include "app/plex_ui/plex_children_dialog.h"

#include "app/plex_ui/plex_dialog.h"
#include "app/plex_ui/plex_item_text.h"
#include "app/widgets/image_loader.h"
#include "app/widgets/plain_label.h"
#include "glaze/ui/focus_scope.h"
#include "glaze/ui/keys.h"
#include "glaze/ui/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace korvid::plex_ui {

namespace {

constexpr int kThumbSide = 72;
constexpr int kRowPadding = 8;
constexpr int kRowProgressHeight = 6;
// Left free on each side of the parent, so sizeHint() takes this margin and the top one off twice.
constexpr int kSideMargin = 64;
constexpr int kTopMargin = 32;

// One child row: thumbnail, primary and secondary line, progress bar, play icon or chevron. Only rows that are
// painted ask for their thumbnail.
class ChildRowDelegate : public QStyledItemDelegate {
public:
    // The view becomes the delegate's parent and so deletes it; setItemDelegate() does not take
    // ownership. With a null loader nothing is connected and the rows keep their placeholder note.
    ChildRowDelegate(widgets::ImageLoader* loader, QListView& view) : QStyledItemDelegate(&view), _loader(loader)
    {
        if (!loader)
            return;
        // Viewport and delegate are both children of the view, so the viewport may be gone first
        // while the list is torn down. The guarded pointer turns a late signal into a no-op.
        const QPointer<QWidget> viewport = view.viewport();
        const auto repaint = [viewport] {
            if (viewport)
                viewport->update();
        };
        // The signal's arguments are ignored and the whole viewport is repainted, after which each
        // visible row reads its image state afresh. Failure is connected too, or a row would keep
        // showing the loading dots until something else repainted it.
        connect(loader, &widgets::ImageLoader::imageReady, this, repaint);
        connect(loader, &widgets::ImageLoader::imageFailed, this, repaint);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const glaze::Theme& theme = glaze::Theme::of(option.widget);
        const glaze::Theme::Colours& colours = theme.colours();
        // The view uses one painter for its rows, so the pen, brush, font and render hint set
        // below must be undone by the restore at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Both tests need keyboard focus: a row that is merely selected while the close button has
        // focus gets no accent frame.
        const bool focused = (option.state & QStyle::State_HasFocus) ||
                             (option.widget && option.widget->hasFocus() && (option.state & QStyle::State_Selected));
        // The 2-pixel pen is centred on the rectangle's edge and reaches outside it, so the inset
        // keeps the frame within this row.
        const QRect row = option.rect.adjusted(2, 2, -2, -2);
        if (focused) {
            painter->setPen(QPen(colours.accent, 2));
            painter->setBrush(QColor(255, 255, 255, 30));
            painter->drawRoundedRect(row, 8, 8);
        }
        // Centred vertically: a 92-pixel item leaves 88 after the inset, and (88 - 72) / 2 puts
        // the thumbnail 8 pixels below the row's top.
        const QRect thumb(row.left() + kRowPadding, row.top() + (row.height() - kThumbSide) / 2, kThumbSide,
                          kThumbSide);
        paintThumbnail(*painter, thumb, index.data(PlexChildrenList::ArtworkRole).toString(), colours);

        const QRect icon(row.right() - kRowPadding - 24, row.top(), 24, row.height());
        QFont font = option.font;
        painter->setPen(colours.onSurface);
        painter->drawText(
            icon, Qt::AlignCenter,
            index.data(PlexChildrenList::PlayableRole).toBool() ? QStringLiteral("▶") : QStringLiteral("›"));

        // The text starts two paddings right of the thumbnail and stops one padding short of the
        // icon, which is why three paddings come off the width.
        const QRect text(thumb.right() + 2 * kRowPadding, row.top() + kRowPadding,
                         icon.left() - thumb.right() - 3 * kRowPadding, row.height() - 2 * kRowPadding);
        QFont bold = font;
        bold.setBold(true);
        const QFontMetrics boldMetrics(bold);
        const QFontMetrics metrics(font);
        painter->setFont(bold);
        // Eliding keeps the title to one line; the row height is fixed, so a second line would run
        // into the secondary text.
        painter->drawText(QRect(text.left(), text.top(), text.width(), boldMetrics.height()), Qt::AlignLeft,
                          boldMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        painter->setFont(font);
        painter->setPen(colours.secondaryText);
        const int secondTop = text.top() + boldMetrics.height() + 4;
        painter->drawText(
            QRect(text.left(), secondTop, text.width(), metrics.height()), Qt::AlignLeft,
            metrics.elidedText(index.data(PlexChildrenList::SecondaryRole).toString(), Qt::ElideRight, text.width()));
        // The role is set just for children with a resume point, so other rows get no track at all
        // rather than an empty one.
        const QVariant progress = index.data(PlexChildrenList::ProgressRole);
        if (progress.isValid()) {
            const QRectF track(text.left(), secondTop + metrics.height() + 8, text.width(), kRowProgressHeight);
            painter->setPen(Qt::NoPen);
            painter->setBrush(colours.ringTrack);
            painter->drawRoundedRect(track, 3, 3);
            painter->setBrush(colours.accent);
            // The constructor clamps progress to 0..1, so the fill cannot pass the track's end:
            // 0.25 on a 400-pixel track fills 100.
            painter->drawRoundedRect(
                QRectF(track.topLeft(), QSizeF(track.width() * progress.toDouble(), kRowProgressHeight)), 3, 3);
        }
        painter->restore();
    }

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // 72 + 2 * 8 + 4 = 92 pixels, the 4 making up for the 2-pixel inset at top and bottom in
        // paint(). The height must stay the same for every index because the list declares uniform
        // item sizes.
        return {option.rect.width(), kThumbSide + 2 * kRowPadding + 4};
    }

private:
    // Draws the image if the loader has it, dots while it is loading, and a note in the remaining
    // cases: no loader, no address, or an image that is neither present nor loading.
    void paintThumbnail(QPainter& painter, const QRect& box, const QString& url,
                        const glaze::Theme::Colours& colours) const
    {
        QPainterPath rounded;
        rounded.addRoundedRect(box, 6, 6);
        painter.save();
        // The clip rounds the picture's corners. It is dropped by the restore below; otherwise the
        // row's text, painted next, would be cut away.
        painter.setClipPath(rounded);
        painter.fillRect(box, colours.darkPage);
        // The same provider value goes to image() and status(), so both questions are about the
        // same picture at the same size.
        const CachedImageProvider provider{url, kThumbSide, kThumbSide, 1.0};
        const QImage image = _loader && !url.isEmpty() ? _loader->image(provider) : QImage();
        if (!image.isNull()) {
            painter.drawImage(box, image.scaled(box.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
        } else if (_loader && !url.isEmpty() && _loader->status(provider) == widgets::ImageLoader::Status::Loading) {
            painter.setPen(colours.muted);
            painter.drawText(box, Qt::AlignCenter, QStringLiteral("…"));
        } else {
            painter.setPen(colours.muted);
            painter.drawText(box, Qt::AlignCenter, QStringLiteral("♪"));
        }
        painter.restore();
    }

    // Not owned, and may be null, so it is tested before each use.
    widgets::ImageLoader* _loader;
};

}  // namespace

PlexChildrenList::PlexChildrenList(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("PlexChildrenList"));
    // Lets the view measure one row and reuse the result, which holds because the delegate's
    // height does not depend on the index.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) { Q_EMIT chosen(index.row()); });
}

void PlexChildrenList::keyPressEvent(QKeyEvent* event)
{
    // An activate key is consumed when there is a current row; in an empty list it goes on to the
    // base class.
    if (glaze::isActivateKey(event->key()) && currentIndex().isValid()) {
        Q_EMIT chosen(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

// The children and artworkOf are used during construction and not kept, so the caller need not
// keep them alive while the dialog is open.
PlexChildrenDialog::PlexChildrenDialog(const plex::PlexItem& parentItem, const std::vector<plex::PlexItem>& children,
                                       const ArtworkOf& artworkOf, widgets::ImageLoader* loader, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("PlexChildrenDialog"));
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    glaze::focus_scope::mark(this);
    glaze::Theme::of(this).apply(this, glaze::ThemeElement::Dialog);

    auto* column = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    QLabel* title = widgets::plainLabel(
        parentItem.title, this,
        {.element = glaze::ThemeElement::Title, .wrap = false, .objectName = QStringLiteral("PlexChildrenTitle")});
    title->setWordWrap(true);
    top->addWidget(title, 1);
    auto* close = new QPushButton(QStringLiteral("✕"), this);
    close->setObjectName(QStringLiteral("PlexChildrenClose"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, [this] { finishRouteOf(this); });
    top->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(top);

    auto* chips = new QHBoxLayout;
    QStringList facts{QStringLiteral("📂 ") + itemTypeName(parentItem.type).toUpper()};
    if (parentItem.year)
        facts << QString::number(*parentItem.year);
    facts << itemCount(static_cast<qsizetype>(children.size()));
    for (const QString& fact : facts) {
        QLabel* label = widgets::plainLabel(
            fact, this,
            {.element = glaze::ThemeElement::Caption, .wrap = false, .objectName = QStringLiteral("PlexChip")});
        label->setFrameShape(QFrame::StyledPanel);
        label->setMargin(4);
        chips->addWidget(label);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    column->addWidget(widgets::plainLabel(
        QStringLiteral("Select an item to drill down or play."), this,
        {.element = glaze::ThemeElement::Caption, .wrap = false, .objectName = QStringLiteral("PlexChildrenHint")}));
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    _model = new QStandardItemModel(this);
    for (const plex::PlexItem& child : children) {
        auto* row = new QStandardItem(childPrimaryLine(child));
        row->setEditable(false);
        row->setData(childSecondaryLine(child), PlexChildrenList::SecondaryRole);
        // Without artwork the role stays unset and reads back as an empty string, which
        // paintThumbnail() treats as no address.
        if (const std::optional<QUrl> artwork = artworkOf(child))
            row->setData(artwork->toString(QUrl::FullyEncoded), PlexChildrenList::ArtworkRole);
        // The duration test prevents a division by zero, and reading the offset relies on
        // hasResume() being true just when one is set. 600000 ms of 2400000 gives 0.25; an offset
        // past the end is held at 1.
        if (child.hasResume() && child.durationMs.value_or(0) > 0)
            row->setData(
                std::clamp(static_cast<double>(*child.viewOffsetMs) / static_cast<double>(*child.durationMs), 0.0, 1.0),
                PlexChildrenList::ProgressRole);
        // This selects the icon and nothing more: playable and drill-down rows report their choice
        // in the same way.
        row->setData(child.primaryPart().has_value(), PlexChildrenList::PlayableRole);
        _model->appendRow(row);
    }
    _list = new PlexChildrenList(this);
    _list->setModel(_model);
    _list->setItemDelegate(new ChildRowDelegate(loader, *_list));
    connect(_list, &PlexChildrenList::chosen, this, [this](int row) { finishRouteOf(this, row); });
    column->addWidget(_list, 1);
}

void PlexChildrenDialog::focusFirstRow()
{
    _list->setFocus(Qt::OtherFocusReason);
    // An empty list still takes focus, but has no current row to choose.
    if (_model->rowCount() > 0)
        _list->setCurrentIndex(_model->index(0, 0));
}

QSize PlexChildrenDialog::sizeHint() const
{
    // A parent of 1280 by 720 gives 1152 by 656.
    if (const QWidget* holder = parentWidget())
        return {holder->width() - 2 * kSideMargin, holder->height() - 2 * kTopMargin};
    return QFrame::sizeHint();
}

void PlexChildrenDialog::keyPressEvent(QKeyEvent* event)
{
    if (glaze::isBackKey(*event, focusWidget())) {
        finishRouteOf(this);
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace korvid::plex_ui
