#pragma once

#include "app/search/search_screen_services.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;

namespace glaze {
class Timer;
}

namespace korvid::search {

class FilterBar;
class SearchEngine;
class SearchHistoryView;
class SearchResultsModel;

// The search screen, the main screen's end drawer while it is open; it covers the window. Left: the search field.
// Right: the filter buttons and Back, and below them the results area, which shows "Searching...", the result rows
// or the search history. Driven by the arrows, Return and Back, and by the mouse. Choosing a result stores the
// field's text in the search history, then plays the channel, opens the movie's or series' page, or shows the Plex
// item's dialog. A new screen starts from its defaults each time the drawer opens, and sets Plex search up anew:
// the "Plex" filter shows once that has succeeded. GUI thread only.
class SearchList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFieldColumnWidth = 300;
    static constexpr int kSecondSearchMs = 500;

    explicit SearchList(SearchScreenServices services, QWidget* parent = nullptr);
    ~SearchList() override;

    [[nodiscard]] QString searchText() const;
    [[nodiscard]] QLineEdit* searchField() const { return _field; }
    // Puts a text from outside (the title bar's search) into the field, cursor at the end, and searches it after
    // the debounce. Keys typed into the field since the previous outside text stay after the new one, so text
    // typed on while the title bar hands over reaches the search whole and in order.
    void setSearchText(const QString& text);
    // After the next frame: the field has the keyboard focus.
    void requestSearchInputFocus();

    // What tests and the title bar read of the screen.
    [[nodiscard]] const SearchEngine& engine() const { return *_engine; }
    [[nodiscard]] FilterBar* filterBar() const { return _filterBar; }
    [[nodiscard]] QWidget* resultsArea() const { return _results; }
    [[nodiscard]] QListView* resultList() const { return _resultList; }
    [[nodiscard]] SearchHistoryView* historyView() const { return _historyView; }
    [[nodiscard]] QLabel* searchingLabel() const { return _searchingLabel; }
    // The results area's page on screen.
    [[nodiscard]] QWidget* shownResultsPage() const;
    [[nodiscard]] const QStringList& searchHistory() const { return _searchHistory; }
    [[nodiscard]] int selectedIndex() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildFilterButtons();
    void toggleFilter(int index);
    void onTextChanged(const QString& text);
    void showResults();
    [[nodiscard]] bool hasRows() const;
    [[nodiscard]] bool showsHistory() const;
    [[nodiscard]] int highlightedRow() const;

    bool fieldKey(int key);
    bool filterKey(int key);
    bool resultsKey(int key);
    bool historyKey(int key);
    void enterResults();
    void enterFilterRowFromBelow();
    void focusField();
    void setSelectedIndex(int index);
    void scrollListIfNecessary();

    void addToSearchHistory();
    void chooseRow(int index);
    void pickHistoryTerm(const QString& term);
    void clearHistory();
    void closeScreen();
    void afterFrame(std::function<void()> fn);
    // Starts the Plex set-up; when it succeeds the "Plex" filter shows and the field's text is searched again.
    void initializePlexSupport();
    void plexSearchReady(std::shared_ptr<const PlexSearchSetup> setup);
    // The filter buttons in order, each with the flag it toggles in `filters`.
    std::vector<std::pair<QString, bool*>> filterFlags(SearchFilters& filters) const;

    SearchScreenServices _services;
    SearchEngine* _engine = nullptr;
    QLineEdit* _field = nullptr;
    FilterBar* _filterBar = nullptr;
    QWidget* _results = nullptr;
    QStackedLayout* _resultPages = nullptr;
    QWidget* _searchingPage = nullptr;
    QLabel* _searchingLabel = nullptr;
    QListView* _resultList = nullptr;
    SearchResultsModel* _model = nullptr;
    SearchHistoryView* _historyView = nullptr;
    std::unique_ptr<glaze::Timer> _searchTimer;
    QString _searchTimerText;
    QStringList _searchHistory;  // oldest first
    // The last text put in from outside while the field has kept the focus since (null otherwise).
    QString _outsideText;
};

}  // namespace korvid::search
