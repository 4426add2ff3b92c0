/*
 * Decides which card is drawn highlighted and stores the moves of that highlight. fillUnset and
 * the header's clear both go through set, which alone writes the three fields and emits changed.
 */
#include "app/overlays/bottom_sheet/sheet_selection.h"

namespace korvid::overlays {

bool SheetSelection::isSelected(SheetSection row, int index) const
{
    if (_section != row)
        return false;
    // Unset and NoCard match no index, so with them no card is selected.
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

void SheetSelection::fillUnset(SheetSection section, int historyIndex, int actionIndex)
{
    set(_section == SheetSection::Unset ? section : _section,
        _historyIndex == -1 && historyIndex >= 0 ? historyIndex : _historyIndex,
        _actionIndex == -1 && actionIndex >= 0 ? actionIndex : _actionIndex);
}

}  // namespace korvid::overlays
