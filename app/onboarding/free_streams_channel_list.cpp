/*
 * Feeds and draws the channel rows of a previewed playlist. The model turns each entry into a
 * title, a group and a highlight flag, and the delegate asks for them by role without seeing the
 * entry itself. An invalid group value is the signal between the two for a one-line row. Moving
 * the highlight announces just the rows it leaves and enters, while new entries reset the whole
 * model.
 */
#include "app/onboarding/free_streams_channel_list.h"

#include "glaze/ui/theme.h"

#include <QPainter>

namespace korvid::onboarding {

namespace {

constexpr int kChannelRowHeight = 64;

}  // namespace

FreeStreamsChannelModel::FreeStreamsChannelModel(QObject* parent) : QAbstractListModel(parent) {}

void FreeStreamsChannelModel::setEntries(std::vector<m3u::PlaylistEntry> entries)
{
    // The swap sits between the two reset calls because attached views drop their indexes and read
    // the row count again.
    beginResetModel();
    _entries = std::move(entries);
    endResetModel();
}

void FreeStreamsChannelModel::setHighlighted(int row)
{
    const int before = _highlighted;
    _highlighted = row;
    // Both the row losing the highlight and the one gaining it are announced: going from 3 to 4,
    // rows 3 and 4 repaint. The range check skips -1 and a row past the end, which have no valid
    // index.
    for (int changed : {before, row}) {
        if (changed >= 0 && changed < rowCount())
            Q_EMIT dataChanged(index(changed), index(changed), {SelectedRole});
    }
}

int FreeStreamsChannelModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_entries.size());
}

QString FreeStreamsChannelModel::titleOf(const m3u::PlaylistEntry& entry, int row)
{
    // Rows count from 0 but the fallback title from 1: an untitled row 0 reads "Channel 1".
    return entry.title.isEmpty() ? QStringLiteral("Channel %1").arg(row + 1) : entry.title;
}

QString FreeStreamsChannelModel::groupOf(const m3u::PlaylistEntry& entry)
{
    const auto it = entry.attributes.constFind(QStringLiteral("group-title"));
    if (it == entry.attributes.constEnd())
        return QStringLiteral("Uncategorized");
    // An empty group comes back as a null string, since data() tests isNull() and an empty QString
    // need not be null.
    return it->isEmpty() ? QString() : *it;
}

QVariant FreeStreamsChannelModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const m3u::PlaylistEntry& entry = _entries[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return titleOf(entry, index.row());
        case GroupRole: {
            const QString group = groupOf(entry);
            return group.isNull() ? QVariant() : QVariant(group);
        }
        case SelectedRole:
            return index.row() == _highlighted;
        default:
            return {};
    }
}

void FreeStreamsChannelDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    const glaze::Theme& theme = glaze::Theme::of(option.widget);
    const bool selected = index.data(FreeStreamsChannelModel::SelectedRole).toBool();
    // The view paints its rows with a shared painter, so the pen, font and brush set here must not
    // leak into the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(option.rect).adjusted(4, 2, -4, -2);
    if (selected) {
        QColor tint = theme.colours().accent;
        tint.setAlpha(60);
        painter->setBrush(tint);
        painter->setPen(QPen(theme.colours().accent, 2));
        painter->drawRoundedRect(box, 8, 8);
    }
    const QRectF text = box.adjusted(16, 8, -16, -8);
    QFont titleFont = option.font;
    titleFont.setPointSize(13);
    titleFont.setWeight(selected ? QFont::Bold : QFont::Medium);
    painter->setFont(titleFont);
    painter->setPen(theme.colours().onSurface);
    const QVariant groupValue = index.data(FreeStreamsChannelModel::GroupRole);
    const QString group = groupValue.toString();
    // The 64-pixel row leaves a 60-pixel box and 44 pixels for text; with a group each line gets
    // 22, without one the title is centred in all 44.
    const QRectF titleRect =
        !groupValue.isValid() ? text : QRectF(text.left(), text.top(), text.width(), text.height() / 2);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight,
                                                        static_cast<int>(titleRect.width())));
    if (groupValue.isValid()) {
        QFont groupFont = option.font;
        groupFont.setPointSize(10);
        painter->setFont(groupFont);
        painter->setPen(theme.colours().secondaryText);
        const QRectF groupRect(text.left(), text.center().y(), text.width(), text.height() / 2);
        painter->drawText(
            groupRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            painter->fontMetrics().elidedText(group, Qt::ElideRight, static_cast<int>(groupRect.width())));
    }
    painter->restore();
}

QSize FreeStreamsChannelDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    // No width of its own: the list gives each row its viewport's width, which a vertical scroll bar narrows after
    // the rows were measured.
    return {0, kChannelRowHeight};
}

}  // namespace korvid::onboarding
