#pragma once

#include "app/plex_client/plex_library.h"
#include "app/plex_ui/plex_grid_loader.h"
#include "app/plex_ui/plex_ui_services.h"

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QListView;
class QStackedWidget;
class QStringListModel;

namespace korvid::plex_ui {

// The genres of a library section (PlexGenreSelectionPage), one row each in the server's order; a chosen genre
// opens a page "<section> - <genre>" with that genre's grid sorted by title. Loads when first shown; a failure
// shows "Failed to Load Genres" with "Retry"; no genres, an empty list. GUI thread only.
class PlexGenreSelectionPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGenreLimitMs = 30'000;

    PlexGenreSelectionPage(PlexUiServices services, PlexSectionSource source, QWidget* parent = nullptr);

    [[nodiscard]] const std::vector<plex::PlexGenre>& genres() const { return _genres; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] QString shownView() const;
    [[nodiscard]] QListView* list() const { return _list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> loadGenres();
    void openGenre(const plex::PlexGenre& genre);
    void updateView();

    PlexUiServices _services;
    PlexSectionSource _source;
    std::vector<plex::PlexGenre> _genres;
    bool _loading = true;
    bool _started = false;
    std::optional<QString> _errorText;
    QStackedWidget* _views = nullptr;
    QWidget* _errorView = nullptr;
    QLabel* _errorLabel = nullptr;
    QWidget* _loadingView = nullptr;
    QListView* _list = nullptr;
    QStringListModel* _titles = nullptr;
};

}  // namespace korvid::plex_ui
