#pragma once

#include "app/overlays/bottom_sheet/live_action_cards.h"
#include "app/overlays/bottom_sheet/sheet_section.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace korvid::overlays {

class SheetSelection;

// One card of a live sheet row: a face that shows whether the sheet's selection is on it, with a label, and either a
// picture over the label and a second line (a recent channel, kHistoryHeight high) or its action's icon over the
// label with a badge count (an action).
// Outside text is painted as plain text. It takes keyboard focus; its keys are the sheet's. GUI thread only.
class SheetCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 85;
    static constexpr int kHeight = 67;
    static constexpr int kHistoryHeight = 75;
    static constexpr int kPictureHeight = 50;
    static constexpr int kIconHeight = 47;
    static constexpr int kIconSide = 28;  // an action's icon, at most
    static constexpr int kMargin = 3;
    // What one card takes of its row.
    static constexpr int kExtent = kWidth + 2 * kMargin;

    SheetCard(const SheetSelection& selection, SheetSection row, int index, QString label, QWidget* parent = nullptr);

    [[nodiscard]] SheetSection row() const { return _row; }
    [[nodiscard]] int index() const { return _index; }
    [[nodiscard]] const QString& label() const { return _label; }
    [[nodiscard]] bool isDrawnSelected() const { return _selected; }
    [[nodiscard]] int badge() const { return _badge; }
    [[nodiscard]] const QString& subtitle() const { return _subtitle; }

    // A count over the card's upper right corner, from 1 on.
    void setBadge(int count);
    // The icon of an action card, drawn over its label.
    void setAction(LiveAction action);
    [[nodiscard]] std::optional<LiveAction> action() const { return _action; }
    // Makes it a recent-channel card: the picture (owned) on top, the label and subtitle under it on two lines, and
    // a chip naming the source over the picture when chip is not empty.
    void setPictureCard(QWidget* picture, QString subtitle, const QString& chip = {});

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void followSelection();
    void paintBadge(QPainter& painter) const;

    QPointer<const SheetSelection> _selection;
    SheetSection _row;
    int _index;
    QString _label;
    bool _selected = false;
    int _badge = 0;
    std::optional<LiveAction> _action;
    bool _pictureCard = false;
    QString _subtitle;
};

}  // namespace korvid::overlays
