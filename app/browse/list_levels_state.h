#pragma once

#include "app/browse/browse_rows.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QListView;
class QStackedWidget;
class QLabel;

namespace glaze {
class KeyRepeat;
}

namespace korvid::browse {

class ColumnBox;
class ColumnModel;
class ListLevels;

// A linked Plex server's library section whose view options the category column lists.
struct PlexSectionView {
    QString serverId;
    QString sectionKey;
    QString sectionTitle;
    QString displayName;

    bool operator==(const PlexSectionView&) const = default;
};

// The browser's columns, left to right.
enum class BrowserColumn { Sources, Categories, Channels };

// One opening of the browser (ListLevelsState): the source and mode column, the category column and, for live
// TV, the channel column, side by side. Selections are row indices; lastFocus names the column that has the keys
// and one key handler on the row of columns acts by it. Lives from the
// drawer's opening to its closing, when it writes the place into the playback-resume record. GUI thread only.
class ListLevelsState : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTopRowExtent = 50;
    static constexpr int kRowExtent = 54;
    static constexpr int kNarrowTopWidth = 120;
    static constexpr int kRefreshGuardMs = 300;
    static constexpr int kDataDelayMs = 50;
    static constexpr int kDataCheckMs = 5000;
    static constexpr int kMaxSecondIndexCache = 100;

    explicit ListLevelsState(ListLevels& owner);
    ~ListLevelsState() override;

    // Closing: the place goes into the playback-resume record, timers and subscriptions end.
    void closeBrowser();
    void refreshDrawer();

    // --- What tests and the main screen read ---
    [[nodiscard]] qint64 topIndex() const { return _topIndex; }
    [[nodiscard]] qint64 firstIndex() const { return _firstIndex; }
    [[nodiscard]] qint64 secondIndex() const { return _secondIndex; }
    [[nodiscard]] BrowserColumn lastFocus() const { return _lastFocus; }
    [[nodiscard]] ListType currentListType() const { return _currentListType; }
    [[nodiscard]] const QString& selectedProvider() const { return _selectedProvider; }
    [[nodiscard]] const CategoryRows& firstRows() const { return _first; }
    [[nodiscard]] const std::vector<TopRow>& topRows() const { return _topRows; }
    [[nodiscard]] qint64 topListItemCount() const { return _topListItemCount; }
    [[nodiscard]] const VisibleChannels& secondList() const { return _second; }
    [[nodiscard]] bool isWaitingForData() const { return _channelSub != 0 || _categorySub != 0; }
    [[nodiscard]] QList<int> columnWidths() const;
    // What the category and channel columns show instead of rows ("" while they show rows).
    [[nodiscard]] QString firstPlaceholderText() const;
    [[nodiscard]] QString secondMessage() const;
    [[nodiscard]] bool isCurrentRoute() const;
    [[nodiscard]] int instanceId() const { return _instanceId; }

    [[nodiscard]] const std::optional<PlexSectionView>& plexView() const { return _plexView; }

    // The press of a Plex section's button (action id "plex_section:<serverId>:<sectionKey>"): the live-TV section
    // opens its page; any other section's view options replace the category column, which takes the keys when
    // takeKeys (a press; a highlight moving onto the row only shows them).
    void openPlexSection(const QString& action, const QString& displayName, bool takeKeys = true);

    // Centred scroll offset of a row in a column of 54-px rows, clamped to 0..max.
    static int centredOffset(qint64 row, int viewportHeight, int maxOffset);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    // --- Start and rows (list_levels_state.cpp) ---
    void start();
    void restoreTvSelection();
    void selectRememberedTvCategory();
    void checkIfShouldFocusSecondList();
    CategoryRows prepareFirstListData();
    void setFirstRows(CategoryRows rows);
    void setMovieSeriesRows(const QString& source);
    void rebuildTop();
    void rebuildFirst();
    void rebuildSecond();
    void showSecondMessage(const QString& text);
    void applyLayout();
    void scrollFirstTo(qint64 row);
    void scrollSecondTo(qint64 row);
    void scrollTopTo(qint64 actionIndex);
    void handleSecondJump(qint64 categoryRow);
    void openFavorites(qint64 categoryRow);
    VisibleChannels visibleFor(const LookupEntry& entry);
    void storeCategory(const QString& source, const QString& id, const QString& name);
    // Remembers the channel row of a category row; the oldest of more than 100 categories is forgotten.
    void rememberSecondIndex(qint64 categoryRow, qint64 row);
    void invalidateCaches();
    void setupDataWait();
    void refreshUiWithData();
    void subscribeLoadProgress();
    // The empty movie or series column's text: a loading text only while the source's catalogue load runs (its
    // end then shows what it brought), else what the source lacks.
    void showMovieSeriesPlaceholder(const QString& source);
    void settleMovieSeriesWait(const QString& source);
    bool hasChannelData() const;
    void saveNavigationState();
    QString generateCacheKey() const;

    // --- Plex entries (list_levels_plex.cpp) ---
    void listenToPlexRegistry();
    void stopListeningToPlexRegistry();
    [[nodiscard]] std::vector<plex::PlexProviderEntry> plexServers() const;
    void openPlexGrid(qint64 row);
    // Whether the channel column belongs to what the category column shows (live TV, not a Plex section).
    [[nodiscard]] bool showsChannels() const { return _currentListType == ListType::Tv && !_plexView; }

    // --- Keys and actions (list_levels_keys.cpp) ---
    bool handleKey(QKeyEvent* event);
    void stepFirst(int key);
    void stepSecond(int key);
    bool enterSecondList(bool select);
    bool handleSecondListSelect();
    void runTopAction(qint64 actionIndex);
    void previewTopIndex(qint64 actionIndex);
    // Keeps the category row of the current list type, for coming back to that type.
    void rememberFirstIndex();
    void openGrid(const QString& source, const QString& categoryId, ListType listType);
    void handleReturnFromGrid();

    ListLevels& _owner;
    Globals& _globals;
    int _instanceId = 0;

    qint64 _firstIndex = -1;
    qint64 _secondIndex = -1;
    qint64 _topIndex = 0;
    qint64 _secondListCategoryIndex = -1;
    BrowserColumn _lastFocus = BrowserColumn::Sources;
    qint64 _topListItemCount = 0;
    ListType _currentListType = ListType::Tv;
    QString _selectedProvider;

    CategoryRows _first;
    std::vector<TopRow> _topRows;
    VisibleChannels _second;
    CountsCache _providerCountsCache;
    QHash<QString, CategoryRows> _firstListCache;
    std::optional<QString> _lastFirstListCacheKey;
    QHash<QString, VisibleChannels> _visibleCache;
    QHash<qint64, qint64> _categorySecondIndexCache;
    QList<qint64> _secondIndexCacheOrder;
    std::array<qint64, 3> _lastFirstIndexByType{};  // by ListType
    QString _loadingStatusText;
    QString _firstPlaceholder;
    QString _secondMessageText;

    std::optional<PlexSectionView> _plexView;
    int _plexListener = 0;

    bool _isRefreshing = false;
    bool _pendingRebuild = false;
    bool _gridOpen = false;
    int _channelSub = 0;
    int _categorySub = 0;
    int _epgSub = 0;
    int _progressSub = 0;
    int _loadEndSub = 0;

    glaze::KeyRepeat* _repeat = nullptr;
    ColumnModel* _topModel = nullptr;
    ColumnModel* _firstModel = nullptr;
    ColumnModel* _secondModel = nullptr;
    QListView* _topView = nullptr;
    QListView* _firstView = nullptr;
    QListView* _secondView = nullptr;
    QStackedWidget* _firstStack = nullptr;
    QStackedWidget* _secondStack = nullptr;
    QLabel* _firstPlaceholderLabel = nullptr;
    QLabel* _secondMessageLabel = nullptr;
    ColumnBox* _topColumn = nullptr;
    ColumnBox* _firstColumn = nullptr;
    ColumnBox* _secondColumn = nullptr;
};

}  // namespace korvid::browse
