/*
 * Presents the free-streams catalogue as one flat list and paints it. The model lays the groups
 * out one after another, each as a header row, its tiles and a gap, and keeps maps both ways
 * between row numbers and tile numbers. The delegate learns a row's kind through KindRole and
 * takes its height and look from that. Focus and saved state are also read through roles, so a
 * change shows only once the model has signalled it with setFocusState or refreshAll.
 */
#include "app/onboarding/free_streams_tiles.h"

#include "glaze/ui/theme.h"

#include <QPainter>

namespace korvid::onboarding {

namespace {

constexpr int kHeaderHeight = 72;
constexpr int kTileHeight = 88;
constexpr int kGapHeight = 24;
const QString kDot = QStringLiteral(" • ");

}  // namespace

// The callback is kept and asked again whenever SavedRole is read, so no saved state is cached
// here. It may be empty, in which case no tile counts as saved.
FreeStreamsTileModel::FreeStreamsTileModel(std::function<bool(const QString&)> isSaved, QObject* parent)
    : QAbstractListModel(parent), _isSaved(std::move(isSaved))
{
}

// Rebuilds all rows inside a model reset, which makes indexes handed out earlier invalid. With two
// recommended playlists and one section of three, rows 0 to 3 are header, two tiles and gap, and
// rows 4 to 8 are header, three tiles and gap; tile 2 is then at row 5.
void FreeStreamsTileModel::setCatalogue(const FreeStreamsResult& result)
{
    beginResetModel();
    _rows.clear();
    _tiles.clear();
    _rowOfTile.clear();
    _controlsRow = -1;
    auto addGroup = [this](QString title, QString subtitle, const std::vector<PlaylistView>& views) {
        _rows.push_back({RowKind::Header, -1, std::move(title), std::move(subtitle)});
        for (const PlaylistView& view : views) {
            // Must come before the push below: the current size is the row number this tile is
            // about to get.
            _rowOfTile.push_back(static_cast<int>(_rows.size()));
            _rows.push_back({RowKind::Tile, static_cast<int>(_tiles.size()), {}, {}});
            _tiles.push_back(view);
        }
        _rows.push_back({RowKind::Gap, -1, {}, {}});
    };
    if (!result.recommended.empty()) {
        const QString languages = result.recommendedLanguages.isEmpty() ? QStringLiteral("Unknown language")
                                                                        : result.recommendedLanguages.join(u", ");
        const QString country = !result.country                  ? QStringLiteral("Unknown country")
                                : result.country->name.isEmpty() ? result.country->code
                                                                 : result.country->name;
        // The recommended group is added first, so its header is row 0. Without recommendations
        // _controlsRow stays -1 and no header shows the buttons.
        _controlsRow = 0;
        addGroup(QStringLiteral("Recommended for you"), languages + kDot + country, result.recommended);
    }
    for (const LanguageSection& section : result.sections)
        addGroup(section.name, QStringLiteral("Language code: ") + section.code.toUpper(), section.playlists);
    endResetModel();
}

QModelIndex FreeStreamsTileModel::indexOfTile(int number) const
{
    if (number < 0 || number >= tileCount())
        return {};
    return index(_rowOfTile[static_cast<std::size_t>(number)]);
}

// Header and gap rows store -1 as their tile, so they give the same answer as an invalid index.
int FreeStreamsTileModel::tileOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return -1;
    return _rows[static_cast<std::size_t>(index.row())].tile;
}

// Signals both the tile that was selected and the one that is now, so the old highlight goes away.
// The tile is signalled even when its number stays the same, because moving the focus to the
// header also switches its highlight off.
void FreeStreamsTileModel::setFocusState(int selectedTile, bool headerFocus, bool closeSelected)
{
    const int before = _selected;
    _selected = selectedTile;
    _headerFocus = headerFocus;
    _closeSelected = closeSelected;
    for (int tile : {before, selectedTile}) {
        const QModelIndex changed = indexOfTile(tile);
        if (changed.isValid())
            Q_EMIT dataChanged(changed, changed, {SelectedRole});
    }
    if (_controlsRow >= 0)
        Q_EMIT dataChanged(index(_controlsRow), index(_controlsRow), {HeaderFocusRole});
}

// Call this when the set of saved sources changes, since the model does not notice that itself.
// The check for rows avoids signalling a range that ends at row -1.
void FreeStreamsTileModel::refreshAll()
{
    if (!_rows.empty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {SavedRole});
}

int FreeStreamsTileModel::rowCount(const QModelIndex& parent) const
{
    // A flat list has no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QVariant FreeStreamsTileModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = _rows[static_cast<std::size_t>(index.row())];
    // Answered before the split by kind because the delegate asks it of every row, gaps included.
    if (role == KindRole)
        return static_cast<int>(row.kind);
    if (row.kind == RowKind::Header) {
        switch (role) {
            case Qt::DisplayRole:
                return row.title;
            case SubtitleRole:
                return row.subtitle;
            case ControlsRole:
                return index.row() == _controlsRow;
            case HeaderFocusRole:
                // 0: none, 1: the notice button, 2: the close button.
                return _headerFocus ? (_closeSelected ? 2 : 1) : 0;
            default:
                return {};
        }
    }
    // Past this point row.tile is a valid position in _tiles; for other rows it would be -1.
    if (row.kind != RowKind::Tile)
        return {};
    const PlaylistView& view = _tiles[static_cast<std::size_t>(row.tile)];
    switch (role) {
        case Qt::DisplayRole:
            return view.playlist->label;
        case SubtitleRole:
            return view.languageName + kDot + view.playlist->countryCode + kDot + view.playlist->fileName;
        case SavedRole:
            return _isSaved && _isSaved(view.playlist->downloadUrl);
        case SelectedRole:
            return !_headerFocus && row.tile == _selected;
        default:
            return {};
    }
}

// QRect::right() is the last pixel inside the row, so a row 800 wide starting at 0 has right 799
// and the button begins at x 743. The 14 pixels above and the height of 44 centre it in a 72-pixel
// header.
QRect FreeStreamsTileDelegate::closeButtonRect(const QRect& row)
{
    return {row.right() - 56, row.top() + 14, 44, 44};
}

// Placed from the close button, 12 pixels to its left, so the two move together. In the same
// 800-pixel row it begins at x 531.
QRect FreeStreamsTileDelegate::noticeButtonRect(const QRect& row)
{
    const QRect close = closeButtonRect(row);
    return {close.left() - 12 - 200, close.top(), 200, 44};
}

QSize FreeStreamsTileDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    switch (static_cast<FreeStreamsTileModel::RowKind>(index.data(FreeStreamsTileModel::KindRole).toInt())) {
        case FreeStreamsTileModel::RowKind::Header:
            return {option.rect.width(), kHeaderHeight};
        case FreeStreamsTileModel::RowKind::Tile:
            return {option.rect.width(), kTileHeight};
        case FreeStreamsTileModel::RowKind::Gap:
            break;
    }
    // Gaps get here through the break above; the switch has no default case.
    return {option.rect.width(), kGapHeight};
}

void FreeStreamsTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const auto kind = static_cast<FreeStreamsTileModel::RowKind>(index.data(FreeStreamsTileModel::KindRole).toInt());
    if (kind == FreeStreamsTileModel::RowKind::Gap)
        return;
    const glaze::Theme& theme = glaze::Theme::of(option.widget);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Draws one line of text, shortened with an ellipsis to fit the area. The font must be set
    // before fontMetrics() is asked, as that measures with the painter's current font.
    auto line = [&](const QRectF& area, const QString& text, int pointSize, bool bold, const QColor& colour) {
        QFont font = option.font;
        font.setPointSize(pointSize);
        font.setBold(bold);
        painter->setFont(font);
        painter->setPen(colour);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(text, Qt::ElideRight, static_cast<int>(area.width())));
    };
    const QString title = index.data().toString();
    const QString subtitle = index.data(FreeStreamsTileModel::SubtitleRole).toString();
    if (kind == FreeStreamsTileModel::RowKind::Header) {
        const bool controls = index.data(FreeStreamsTileModel::ControlsRole).toBool();
        // The 290 pixels kept free on the right cover both buttons and some space: in an 800-pixel
        // row the text ends at 510 and the first button begins at 531. Changing the button sizes
        // means changing this number too.
        const QRectF text = QRectF(option.rect).adjusted(8, 8, controls ? -290 : -8, -8);
        line(QRectF(text.left(), text.top(), text.width(), text.height() * 0.55), title, 17, true,
             theme.colours().onSurface);
        line(QRectF(text.left(), text.top() + text.height() * 0.55, text.width(), text.height() * 0.45), subtitle, 10,
             false, theme.colours().secondaryText);
        if (controls) {
            const int focus = index.data(FreeStreamsTileModel::HeaderFocusRole).toInt();
            auto control = [&](const QRect& area, const QString& label, bool focused) {
                painter->setBrush(Qt::NoBrush);
                painter->setPen(QPen(focused ? theme.colours().accent : theme.colours().muted, focused ? 2 : 1));
                painter->drawRoundedRect(QRectF(area).adjusted(1, 1, -1, -1), 8, 8);
                QFont font = option.font;
                font.setPointSize(11);
                painter->setFont(font);
                painter->setPen(theme.colours().onSurface);
                painter->drawText(area, Qt::AlignCenter, label);
            };
            control(noticeButtonRect(option.rect), QStringLiteral("⚖ Copyrighted Stream?"), focus == 1);
            control(closeButtonRect(option.rect), QStringLiteral("×"), focus == 2);
        }
        // This early return needs its own restore to match the save above.
        painter->restore();
        return;
    }
    const bool selected = index.data(FreeStreamsTileModel::SelectedRole).toBool();
    const bool saved = index.data(FreeStreamsTileModel::SavedRole).toBool();
    glaze::ElementLook look = theme.look(glaze::ThemeElement::Card, {});
    if (selected) {
        look.border = theme.colours().accent;
        look.borderWidth = 2;
    }
    // A selected tile is inset by 2 pixels at the sides instead of 6, so it looks 8 pixels wider
    // than its neighbours while the row keeps its size.
    const QRectF box = QRectF(option.rect).adjusted(selected ? 2 : 6, 4, selected ? -2 : -6, -4);
    theme.paintBox(*painter, box, look);
    // With a badge the text stops 110 pixels before the box's right edge; the badge starts at 100,
    // leaving 10 between them.
    const QRectF text = box.adjusted(16, 10, saved ? -110 : -16, -10);
    line(QRectF(text.left(), text.top(), text.width(), text.height() / 2), title, 14, selected,
         theme.colours().onSurface);
    line(QRectF(text.left(), text.center().y(), text.width(), text.height() / 2), subtitle, 10, false,
         theme.colours().secondaryText);
    if (saved) {
        const QRectF badge(box.right() - 100, box.center().y() - 14, 88, 28);
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.colours().accent);
        painter->drawRoundedRect(badge, 14, 14);
        QFont font = option.font;
        font.setPointSize(10);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(theme.colours().onSurface);
        painter->drawText(badge, Qt::AlignCenter, QStringLiteral("✓ Saved"));
    }
    painter->restore();
}

}  // namespace korvid::onboarding
