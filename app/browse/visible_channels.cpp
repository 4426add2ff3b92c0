#include "app/browse/browse_rows.h"

#include "app/filters/hidden_filters.h"
#include "app/foundation/globals.h"

namespace korvid::browse {

QSet<qint64> hiddenStreamIds(const Globals& globals, const QString& source, const QString& categoryId)
{
    const std::vector<qint64> ids = filters::hiddenStreamIds(globals.hiddenChannels, source, categoryId);
    return QSet<qint64>(ids.begin(), ids.end());
}

VisibleChannels VisibleChannels::favorites(const Globals& globals)
{
    VisibleChannels out;
    out._favorites = true;
    out._filtered = true;
    QHash<QPair<QString, QString>, QSet<qint64>> hidden;
    for (size_t i = 0; i < globals.favorites.size(); ++i) {
        const XChannelHistory& entry = globals.favorites[i];
        const QPair<QString, QString> key{entry.providerName, entry.categoryId};
        auto found = hidden.find(key);
        if (found == hidden.end())
            found = hidden.insert(key, hiddenStreamIds(globals, entry.providerName, entry.categoryId));
        if (!found->contains(entry.channel.streamId))
            out._positions.push_back(static_cast<qint64>(i));
    }
    out._size = static_cast<qint64>(out._positions.size());
    return out;
}

VisibleChannels VisibleChannels::category(const Globals& globals, const QString& source, const QString& categoryId)
{
    VisibleChannels out;
    out._source = source;
    out._categoryId = categoryId;
    const auto* byCategory = globals.p.chans.find(source);
    const std::vector<XChannel>* channels = byCategory ? byCategory->find(categoryId) : nullptr;
    if (!channels)
        return out;
    const QSet<qint64> hidden = hiddenStreamIds(globals, source, categoryId);
    out._size = static_cast<qint64>(channels->size());
    if (hidden.isEmpty())
        return out;
    out._filtered = true;
    for (size_t i = 0; i < channels->size(); ++i) {
        if (!hidden.contains((*channels)[i].streamId))
            out._positions.push_back(static_cast<qint64>(i));
    }
    out._size = static_cast<qint64>(out._positions.size());
    return out;
}

const XChannel* VisibleChannels::at(const Globals& globals, qint64 row, QString* source, QString* categoryId) const
{
    if (row < 0 || row >= _size)
        return nullptr;
    const qint64 position = _filtered ? _positions[static_cast<size_t>(row)] : row;
    if (_favorites) {
        if (position >= static_cast<qint64>(globals.favorites.size()))
            return nullptr;
        const XChannelHistory& entry = globals.favorites[static_cast<size_t>(position)];
        if (source)
            *source = entry.providerName;
        if (categoryId)
            *categoryId = entry.categoryId;
        return &entry.channel;
    }
    const auto* byCategory = globals.p.chans.find(_source);
    const std::vector<XChannel>* channels = byCategory ? byCategory->find(_categoryId) : nullptr;
    if (!channels || position >= static_cast<qint64>(channels->size()))
        return nullptr;
    if (source)
        *source = _source;
    if (categoryId)
        *categoryId = _categoryId;
    return &(*channels)[static_cast<size_t>(position)];
}

}  // namespace korvid::browse
