#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QListView;
class QStringListModel;

namespace korvid::search {

// The search screen's history panel: "Search History" over the terms, newest first, and a last row "Clear Search
// History"; "No search history" when there are none. The row under the cursor (`highlighted`, counted from the
// newest term) gets the focused look. Clicks report the term or the clear row. It never takes the keyboard focus:
// the screen's results area keeps it. GUI thread only.
class SearchHistoryView : public QWidget {
    Q_OBJECT
public:
    explicit SearchHistoryView(std::function<int()> highlighted, QWidget* parent = nullptr);

    // terms: oldest first, as stored.
    void setTerms(const QStringList& terms);
    // The rows as shown: the terms newest first, then "Clear Search History" (empty without terms).
    [[nodiscard]] QStringList shownRows() const;
    [[nodiscard]] QListView* list() const { return _list; }

Q_SIGNALS:
    void termClicked(const QString& term);
    void clearClicked();

private:
    QLabel* _title = nullptr;
    QLabel* _empty = nullptr;
    QListView* _list = nullptr;
    QStringListModel* _model = nullptr;
};

}  // namespace korvid::search
