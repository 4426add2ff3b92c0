#pragma once

#include "app/overlays/bottom_sheet/sheet_section.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace korvid::overlays {

class SheetSelection;

// One plain card of a live sheet row: a label on a face that shows whether the sheet's selection is on it. It takes
// keyboard focus; its keys are the sheet's. GUI thread only.
class SheetCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 85;
    static constexpr int kHeight = 67;
    static constexpr int kMargin = 3;
    // What one card takes of its row.
    static constexpr int kExtent = kWidth + 2 * kMargin;

    SheetCard(const SheetSelection& selection, SheetSection row, int index, QString label, QWidget* parent = nullptr);

    [[nodiscard]] SheetSection row() const { return _row; }
    [[nodiscard]] int index() const { return _index; }
    [[nodiscard]] const QString& label() const { return _label; }
    [[nodiscard]] bool isDrawnSelected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void followSelection();

    QPointer<const SheetSelection> _selection;
    SheetSection _row;
    int _index;
    QString _label;
    bool _selected = false;
};

}  // namespace korvid::overlays
