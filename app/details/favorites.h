#pragma once

#include "app/details/details_services.h"
#include "app/details/favorites_groups.h"
#include "glaze/lifetime.h"

#include <QWidget>

#include <QCoroTask>

namespace korvid::details {

// Where the favourites manager's keyboard highlight is.
enum class FavoritesHighlight { Back, Switch, CategoryList, SelectAll, Grid };

// The favourites manager ("Manage Your Favorite Channels"): the live channels of every enabled source grouped by
// category on the left, the selected category's channels as tiles on the right, a switch for "show_favorites_only".
// OK on a tile toggles it, "Select all" / "Deselect all" the whole category; each change is applied at once to
// the stored "favorites" list (other windows' changes kept). The channels are grouped after the page opens, in
// slices between turns of the event loop; until then it shows no categories and takes only Back. Painted: no
// widget per tile. GUI thread only.
class Favorites : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTileStep = 100;
    static constexpr int kSideWidth = 320;
    static const QString kShowFavoritesOnly;  // "show_favorites_only"

    explicit Favorites(DetailsServices services, QWidget* parent = nullptr);
    ~Favorites() override;

    // True until the channels are grouped.
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] FavoritesHighlight highlight() const { return _highlight; }
    [[nodiscard]] int categoryIndex() const { return _categoryIndex; }
    [[nodiscard]] int channelIndex() const { return _channelIndex; }
    [[nodiscard]] const QStringList& categoryNames() const { return _groups.names; }
    [[nodiscard]] int channelCount() const { return _groups.channelCount; }
    [[nodiscard]] int columns() const;
    // The selected category's channels, in tile order.
    [[nodiscard]] const std::vector<ExtendedChannelInfo>& selectedChannels() const;
    [[nodiscard]] bool isFavorite(const ExtendedChannelInfo& channel) const;
    [[nodiscard]] bool allSelected() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QCoro::Task<> loadGroups();
    void selectCategory(int index);
    void leaveCategories(FavoritesHighlight to);
    void toggleHighlighted();
    void bulkAction();
    void toggleSwitch();
    void closeFavorites();
    void keepTileInView();
    [[nodiscard]] QRect switchRect() const;
    [[nodiscard]] QRect selectAllRect() const;
    [[nodiscard]] QRect gridRect() const;
    [[nodiscard]] QRect listRect() const;
    void paintList(QPainter& painter);
    void paintGrid(QPainter& painter);

    DetailsServices _services;
    glaze::Lifetime _lifetime;  // expires with the page: the grouping stops
    bool _loading = true;
    FavoriteGroups _groups;
    QSet<FavoriteKey> _favorites;
    FavoritesHighlight _highlight = FavoritesHighlight::CategoryList;
    int _categoryIndex = 0;
    int _channelIndex = 0;
    int _listTop = 0;  // first category shown
    int _gridTop = 0;  // first tile row shown
};

}  // namespace korvid::details
