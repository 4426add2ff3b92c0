#pragma once

#include "app/guide/guide_mode.h"
#include "app/guide/stream_tiles.h"

#include <QListView>

#include <functional>
#include <vector>

namespace korvid::guide {

class StreamTileModel;
struct GuideServices;

// The guide's movies and series grid: first the category tiles of every enabled source, then, once a category is
// opened with Select, its posters. The guide hands it the arrow keys and Select; it moves its own highlight (no
// wrapping to the next row), scrolls to it, posts the highlighted tile into the information pane, and hands the
// keys back when Left is pressed in its first column. Activating a poster opens the movie's or series' details
// with the tile's own source. Posters load only for tiles that are painted. GUI thread only.
class GuideStreamGrid : public QListView {
    Q_OBJECT
public:
    enum class KeyResult { Ignored, Handled, HandBack };
    using Post = std::function<void(const QString& name, const QString& plot, const QString& picture)>;

    static constexpr int kCategorySpan = 95;
    static constexpr int kPosterSpan = 110;

    GuideStreamGrid(GuideServices& services, Post post, QWidget* parent = nullptr);
    ~GuideStreamGrid() override;

    // Movies or Series; an open category stays open (the same id of the same source in the other type's lists).
    void setType(GuideMode mode);
    // Back to the category tiles, with no category open.
    void showCategories();
    // The first tile highlighted and posted.
    void takeFocus();
    KeyResult handleKey(int key);

    [[nodiscard]] int selectedItem() const { return _selected; }
    [[nodiscard]] int columnCount() const;
    [[nodiscard]] int itemCount() const;
    [[nodiscard]] const std::vector<StreamTile>& tiles() const;
    [[nodiscard]] bool categoryOpen() const { return !_openCategory.isEmpty(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void reloadTiles();
    void select(int index);
    void activate(const StreamTile& tile);
    void postSelection();

    GuideServices& _services;
    Post _post;
    StreamTileModel* _model = nullptr;
    GuideMode _mode = GuideMode::Movies;
    QString _openSource;
    QString _openCategory;
    int _selected = 0;
};

}  // namespace korvid::guide
