#pragma once

#include "app/plex_client/plex_library.h"

#include <QFrame>
#include <QListView>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QStandardItemModel;

namespace korvid::widgets {
class ImageLoader;
}

namespace korvid::plex_ui {

// The rows of a children list: one painted row per child (no widget per row), Return/Enter/Select or a click
// choosing the current one. GUI thread only.
class PlexChildrenList : public QListView {
    Q_OBJECT
public:
    enum Role { SecondaryRole = Qt::UserRole + 1, ArtworkRole, ProgressRole, PlayableRole };

    explicit PlexChildrenList(QWidget* parent = nullptr);

Q_SIGNALS:
    void chosen(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The children of an item that does not play by itself (a show's seasons, a season's episodes, an album's
// tracks): a header with the parent's title, kind, year and count, then one row per child with its thumbnail,
// two lines of text, its watch progress and a play icon (has a media part) or a chevron. Its route ends with the
// chosen row's index, nothing when closed (its close button, a back key, a click outside). GUI thread only.
class PlexChildrenDialog : public QFrame {
    Q_OBJECT
public:
    using ArtworkOf = std::function<std::optional<QUrl>(const plex::PlexItem& item)>;

    // loader: the window's image loader, or null (thumbnails then show their stand-in).
    PlexChildrenDialog(const plex::PlexItem& parentItem, const std::vector<plex::PlexItem>& children,
                       const ArtworkOf& artworkOf, widgets::ImageLoader* loader, QWidget* parent = nullptr);

    // Gives focus to the first row (once the dialog is shown).
    void focusFirstRow();

    [[nodiscard]] PlexChildrenList* list() const { return _list; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    PlexChildrenList* _list = nullptr;
    QStandardItemModel* _model = nullptr;
};

}  // namespace korvid::plex_ui
