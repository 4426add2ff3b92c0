#pragma once

#include "app/overlays/bottom_sheet/sheet_section.h"

#include <QObject>

namespace korvid::overlays {

// The control sheet's selection, one for the sheet host's life: the row that holds the highlight and the
// highlighted card of each row (-1 for none). The live sheets draw and move it; the host keeps it while a sheet is
// shown and clears it when the sheet closes. Only the cards listen to it, so a move redraws the cards it concerns
// and not the sheet. GUI thread only.
class SheetSelection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] SheetSection section() const { return _section; }
    [[nodiscard]] int historyIndex() const { return _historyIndex; }
    [[nodiscard]] int actionIndex() const { return _actionIndex; }
    // Whether the card at index of row is drawn selected.
    [[nodiscard]] bool isSelected(SheetSection row, int index) const;

    // Notifies only when something changed.
    void set(SheetSection section, int historyIndex, int actionIndex);
    // Takes each given part (a section other than Unset, an index of 0 or more) only where none is held yet.
    void fillUnset(SheetSection section, int historyIndex, int actionIndex);
    void clear() { set(SheetSection::Unset, -1, -1); }

Q_SIGNALS:
    void changed();

private:
    SheetSection _section = SheetSection::Unset;
    int _historyIndex = -1;
    int _actionIndex = -1;
};

}  // namespace korvid::overlays
