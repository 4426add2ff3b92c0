#include "app/overlays/bottom_sheet/sheet_selection.h"

namespace korvid::overlays {

bool SheetSelection::isSelected(SheetSection row, int index) const
{
    if (_section != row)
        return false;
    return row == SheetSection::History ? index == _historyIndex
                                        : row == SheetSection::Actions && index == _actionIndex;
}

void SheetSelection::set(SheetSection section, int historyIndex, int actionIndex)
{
    if (section == _section && historyIndex == _historyIndex && actionIndex == _actionIndex)
        return;
    _section = section;
    _historyIndex = historyIndex;
    _actionIndex = actionIndex;
    Q_EMIT changed();
}

}  // namespace korvid::overlays
