/*
 * Stores the guide's shared focus and signals its changes to whoever follows it.
 */
#include "app/guide/list_focus_model.h"

namespace korvid::guide {

// The other fields stay as they were, reloadList() included, and the signal goes out even for an
// unchanged value.
void ListFocusModel::setToolbarFocus(bool toolbarFocus)
{
    _toolbarFocus = toolbarFocus;
    Q_EMIT changed();
}

void ListFocusModel::set(const QString& source, const QString& channelId, int index, bool reload,
                         const QString& alternate, bool toolbar)
{
    _currentSource = source;
    _currentChannelId = channelId;
    _index = index;
    _reloadList = reload;
    _alternateFocus = alternate;
    _toolbarFocus = toolbar;
    Q_EMIT changed();
}

}  // namespace korvid::guide
