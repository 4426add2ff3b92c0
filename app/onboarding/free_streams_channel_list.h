#pragma once

#include "app/sources/m3u_playlist.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

namespace korvid::onboarding {

// The channels of a previewed playlist, one row per entry: the title (or "Channel <n>") and the group
// ("Uncategorized" when the entry has none, no second line when it is empty). Flat and read-only. GUI thread only.
class FreeStreamsChannelModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { GroupRole = Qt::UserRole + 1, SelectedRole };

    explicit FreeStreamsChannelModel(QObject* parent = nullptr);

    void setEntries(std::vector<m3u::PlaylistEntry> entries);
    [[nodiscard]] const std::vector<m3u::PlaylistEntry>& entries() const { return _entries; }
    // The highlighted row, or -1 while the save card holds the focus.
    void setHighlighted(int row);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

    // The row's title as shown.
    [[nodiscard]] static QString titleOf(const m3u::PlaylistEntry& entry, int row);
    // The second line as shown; null when the entry's group is present but empty.
    [[nodiscard]] static QString groupOf(const m3u::PlaylistEntry& entry);

private:
    std::vector<m3u::PlaylistEntry> _entries;
    int _highlighted = -1;
};

// Paints a channel row: a tinted background, an accent border and a bolder title when highlighted. Text is drawn as
// plain text.
class FreeStreamsChannelDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace korvid::onboarding
