#pragma once

#include "app/plex_client/plex_library.h"

#include <QListView>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace glaze {
class Clock;
class Timer;
}  // namespace glaze

namespace korvid::widgets {
class ImageRequests;
}

namespace korvid::plex_ui {

class PlexGridModel;

// The poster tiles of a library grid: a list view wrapping its cells into rows over the grid's model, painted by a
// delegate (no widget or focus object per tile), one current tile moved by the arrows, artwork asked for only by the
// tiles that are painted (those in view) through the window's image loader. Scrolling past 80 % of what is loaded asks
// for more while the model lists more and no load runs. GUI thread only.
class PlexGridView : public QListView {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 250;
    static constexpr int kSpacing = 24;
    static constexpr int kPadding = 32;
    static constexpr double kCellAspect = 0.55;  // width over height
    static constexpr int kFocusMs = 200;
    static constexpr double kLoadMoreAt = 0.8;

    // token: the stored Plex token read when the grid is made (artwork addresses may carry it).
    PlexGridView(PlexGridModel& model, const glaze::Clock& clock, std::optional<QString> token,
                 QWidget* parent = nullptr);
    ~PlexGridView() override;

    // The width divided by 250, rounded down, kept between 2 and 6.
    static int columnsFor(int width);
    [[nodiscard]] int columns() const { return _columns; }
    [[nodiscard]] int currentRow() const { return _current; }
    void setCurrentRow(int row);

    // Asked when the user has scrolled through 80 % of what is loaded.
    std::function<void()> onLoadMore;
    // Return, Enter or Select on a tile.
    std::function<void(const plex::PlexItem& item)> onSelect;

    // What the delegate paints.
    [[nodiscard]] const PlexGridModel& gridModel() const { return _model; }
    [[nodiscard]] std::optional<QString> artworkAddress(const plex::PlexItem& item) const;
    [[nodiscard]] QImage artwork(const QString& address);
    [[nodiscard]] bool artworkFailed(const QString& address) const;
    // How far the tile has grown towards its focused look (0..1), eased.
    [[nodiscard]] double focusAmount(int row) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutCells();
    void checkLoadMore();
    void updateFocusTiles();
    bool move(int row);

    PlexGridModel& _model;
    const glaze::Clock& _clock;
    std::optional<QString> _token;
    widgets::ImageRequests* _images = nullptr;
    std::unique_ptr<glaze::Timer> _animation;
    int _columns = 2;
    int _current = -1;
    int _previous = -1;
    std::int64_t _focusStartMs = 0;
};

}  // namespace korvid::plex_ui
