/*
 * Shows the history newest first with a clear row at the end, or a notice when there are no terms.
 * setTerms fills the model and switches between list and notice; the delegate paints the rows and
 * asks a callback which one is highlighted. Painting and clicking both recognise the clear row by
 * its being last, so the order built in setTerms must be kept.
 */
#include "app/search/search_history_view.h"

#include "app/search/search_looks.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace korvid::search {

namespace {

const QString kClearRow = QStringLiteral("Clear Search History");
constexpr int kRowHeight = 40;

// Paints a history row: a term, or the clear row in its own (red) look; the highlighted one focused.
class HistoryRowDelegate : public QStyledItemDelegate {
public:
    // The view becomes the Qt parent and so deletes the delegate, which keeps the reference to the
    // view valid while it paints.
    HistoryRowDelegate(QListView& view, std::function<int()> highlighted)
        : QStyledItemDelegate(&view), _view(view), _highlighted(std::move(highlighted))
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const glaze::Theme& theme = glaze::Theme::of(&_view);
        // Judged by position and not by text, so a search term that reads the same as the clear
        // row is still painted as a term.
        const bool clearRow = index.row() == index.model()->rowCount() - 1;
        // Asked anew at each paint and compared with the shown row, where 0 is the newest term. A
        // change of the highlight becomes visible only when the list is repainted.
        const bool highlighted = index.row() == _highlighted();
        const glaze::ElementLook look =
            clearRow ? clearHistoryRowLook(theme, highlighted) : searchRowLook(theme, highlighted);
        // The font and pen set below belong to a painter shared with the other rows, so its state
        // is put back afterwards.
        painter->save();
        theme.paintBox(*painter, option.rect, look);
        painter->setFont(look.font);
        painter->setPen(look.foreground);
        const QRect text = option.rect - look.padding;
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }

private:
    QListView& _view;
    std::function<int()> _highlighted;
};

}  // namespace

SearchHistoryView::SearchHistoryView(std::function<int()> highlighted, QWidget* parent)
    : QWidget(parent),
      _title(new QLabel(QStringLiteral("Search History"), this)),
      _empty(new QLabel(QStringLiteral("No search history"), this)),
      _list(new QListView(this)),
      _model(new QStringListModel(this))
{
    const glaze::Theme& theme = glaze::Theme::of(this);
    // Neither this widget nor its list takes keyboard focus, so a click on a row leaves the focus
    // where it was.
    setFocusPolicy(Qt::NoFocus);
    for (QLabel* label : {_title, _empty})
        label->setTextFormat(Qt::PlainText);
    theme.apply(_title, glaze::ThemeElement::Text);
    QFont bold = _title->font();
    bold.setBold(true);
    _title->setFont(bold);
    _title->setContentsMargins(theme.spacing().medium, theme.spacing().medium, 0, theme.spacing().medium);
    theme.apply(_empty, glaze::ThemeElement::Caption);
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setContentsMargins(theme.spacing().large, theme.spacing().large, theme.spacing().large,
                               theme.spacing().large);
    _list->setModel(_model);
    _list->setFocusPolicy(Qt::NoFocus);
    _list->setFrameShape(QFrame::NoFrame);
    // Lets the view measure one row for all, which holds because sizeHint gives each the same
    // height.
    _list->setUniformItemSizes(true);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->viewport()->setAutoFillBackground(false);
    _list->setItemDelegate(new HistoryRowDelegate(*_list, std::move(highlighted)));
    connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.row() == _model->rowCount() - 1)
            Q_EMIT clearClicked();
        else
            Q_EMIT termClicked(index.data().toString());
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_title);
    column->addWidget(_list, 1);
    column->addWidget(_empty, 1);
    // Sets the starting state; without it the title, the empty list and the notice would show
    // together.
    setTerms({});
}

// Takes the terms oldest first, as the store keeps them: "a", "b" become the rows "b", "a" and the
// clear row at index 2. Without terms no clear row is added, so the model stays empty.
void SearchHistoryView::setTerms(const QStringList& terms)
{
    QStringList rows = terms;
    std::reverse(rows.begin(), rows.end());
    if (!rows.isEmpty())
        rows << kClearRow;
    _model->setStringList(rows);
    _title->setVisible(!terms.isEmpty());
    _list->setVisible(!terms.isEmpty());
    _empty->setVisible(terms.isEmpty());
}

QStringList SearchHistoryView::shownRows() const
{
    // Includes the clear row when there is one, so the indexes agree with those of the highlight
    // callback.
    return _model->stringList();
}

}  // namespace korvid::search
