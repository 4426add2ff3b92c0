#pragma once

#include "app/widgets/image_requests.h"
#include "app/browse/browse_services.h"
#include "app/foundation/records/x_series_info.h"
#include "app/foundation/records/x_stream.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace glaze {
class Clock;
}

namespace korvid {
class Globals;
}

namespace korvid::browse {

class BarButton;
using widgets::ImageRequests;
class PosterArea;

// The poster grid of one movie or series category (GridStreams, route "/grid_streams"): tiles in 6 columns on a
// landscape window and 3 on a portrait one, ordered newest first or by name, with an app bar of Back, "Sort by
// Name" and "Sort by Time (Latest)". One current index; tiles are painted, not widgets, and posters load only
// for tiles in view. GUI thread only.
class GridStreams : public QWidget {
    Q_OBJECT
public:
    enum class SortType { byName, byTime };

    struct Config {
        std::vector<XStream> xStreams;
        std::vector<XSeriesInfo> xSeries;
        QString providerName;
        std::optional<QString> vodIdToFocus;
        std::optional<QString> seriesIdToFocus;
        bool openedViaShortcut = false;
    };

    static constexpr int kPosterWidth = 300;

    GridStreams(Globals& globals, const glaze::Clock& clock, const BrowseServices& services, Config config,
                QWidget* parent = nullptr);
    // The grid of the movie or series category last browsed (the window's last list type, source and category),
    // opened as a shortcut and focused on the item last played; none when that category holds nothing.
    [[nodiscard]] static std::optional<Config> lastBrowsed(const Globals& globals);
    ~GridStreams() override;

    [[nodiscard]] bool isSeries() const { return !_sortedXSeries.empty(); }
    [[nodiscard]] qint64 itemCount() const;
    [[nodiscard]] qint64 selectedIndex() const { return _selectedIndex; }
    [[nodiscard]] SortType sortType() const { return _sortType; }
    [[nodiscard]] int columns() const;
    [[nodiscard]] double aspectRatio() const;
    [[nodiscard]] QString itemName(qint64 index) const;
    // -1: a tile has the keys; 0 Back, 1 "Sort by Name", 2 "Sort by Time (Latest)".
    [[nodiscard]] int appBarFocus() const { return _barFocus; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] int sortCount() const { return _sorts; }
    [[nodiscard]] int scrollJumps() const { return _jumps; }
    [[nodiscard]] int scrollOffset() const;
    [[nodiscard]] ImageRequests& posters() { return *_posters; }

    // Scrolls to the tile's row in one jump and selects it.
    void progressiveScrollToIndex(qint64 index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    friend class PosterArea;
    void sortItems(bool isInitialSort);
    void chooseSort(SortType type);
    void activateItem(qint64 index);
    void handleBackNavigation();
    void moveSelection(qint64 index);
    void updateBar();
    void updateGeometry();
    QString posterUrl(qint64 index) const;

    Globals& _globals;
    const glaze::Clock& _clock;
    const BrowseServices _services;  // a copy: the grid may outlive the browser that opened it
    Config _config;
    std::vector<XStream> _sortedXStreams;
    std::vector<XSeriesInfo> _sortedXSeries;
    qint64 _selectedIndex = 0;
    SortType _sortType = SortType::byTime;
    std::optional<QString> _restoreId;
    int _barFocus = -1;
    int _sorts = 0;
    int _jumps = 0;
    bool _started = false;
    QLabel* _title = nullptr;
    BarButton* _back = nullptr;
    BarButton* _byName = nullptr;
    BarButton* _byTime = nullptr;
    PosterArea* _area = nullptr;
    ImageRequests* _posters = nullptr;
};

}  // namespace korvid::browse
