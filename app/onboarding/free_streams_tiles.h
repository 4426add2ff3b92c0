#pragma once

#include "app/onboarding/free_streams_catalogue.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <functional>
#include <vector>

namespace korvid::onboarding {

// The browser's rows: a header per group ("Recommended for you", then one per language), a tile per playlist view
// and a gap after each group. Tiles are numbered in one flat list (recommended first, then section by section), so
// a playlist shown three times has three tile numbers. GUI thread only.
class FreeStreamsTileModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum class RowKind { Header, Tile, Gap };
    enum Role { KindRole = Qt::UserRole + 1, SubtitleRole, SavedRole, SelectedRole, ControlsRole, HeaderFocusRole };

    // `isSaved` answers whether a download address is one of the user's sources, at paint time.
    FreeStreamsTileModel(std::function<bool(const QString&)> isSaved, QObject* parent = nullptr);

    // Rebuilds the rows from a catalogue; the selection stays a tile number (the caller clamps it).
    void setCatalogue(const FreeStreamsResult& result);
    [[nodiscard]] int tileCount() const { return static_cast<int>(_tiles.size()); }
    [[nodiscard]] const PlaylistView& tile(int number) const { return _tiles[static_cast<std::size_t>(number)]; }
    [[nodiscard]] QModelIndex indexOfTile(int number) const;
    [[nodiscard]] int tileOf(const QModelIndex& index) const;  // -1 for headers and gaps
    [[nodiscard]] bool hasHeaderControls() const { return !_rows.empty() && _controlsRow >= 0; }

    // The highlighted tile (none while the header holds the focus) and the header's focused control.
    void setFocusState(int selectedTile, bool headerFocus, bool closeSelected);
    // Every row again (after a save: "Saved" badges).
    void refreshAll();

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Row {
        RowKind kind;
        int tile = -1;  // for tiles
        QString title;
        QString subtitle;
    };

    std::function<bool(const QString&)> _isSaved;
    std::vector<Row> _rows;
    std::vector<PlaylistView> _tiles;
    std::vector<int> _rowOfTile;
    int _controlsRow = -1;
    int _selected = 0;
    bool _headerFocus = false;
    bool _closeSelected = false;
};

// Paints the browser's rows: headers with title and subtitle (and, on the first, the "Copyrighted Stream?" and
// "×" controls), tiles with label, details line and a "Saved" badge, the selected tile raised with an accent
// border. All outside text is drawn as plain text.
class FreeStreamsTileDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where a header row draws its two controls.
    [[nodiscard]] static QRect noticeButtonRect(const QRect& row);
    [[nodiscard]] static QRect closeButtonRect(const QRect& row);
};

}  // namespace korvid::onboarding
