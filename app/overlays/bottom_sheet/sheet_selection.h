#pragma once

#include "app/overlays/bottom_sheet/sheet_section.h"

#include <QObject>

namespace korvid::overlays {

// The live sheet's highlight: the row that holds it and the highlighted
// card of each row (-1 for none). Only the cards listen to it, so a move redraws the cards it concerns and not
// the sheet. GUI thread only.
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

Q_SIGNALS:
    void changed();

private:
    SheetSection _section = SheetSection::Unset;
    int _historyIndex = -1;
    int _actionIndex = -1;
};

}  // namespace korvid::overlays
