#pragma once

#include "app/plex_client/plex_server.h"
#include "app/plex_ui/plex_sort_type.h"
#include "app/plex_ui/plex_ui_services.h"

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace korvid::plex_ui {

class PlexGridModel;
class PlexGridView;

// What a library screen reads from: the opener's service (held, never disposed here), the server pinned to the one
// chosen connection, the section and the name of the source as the browser lists it.
struct PlexSectionSource {
    std::shared_ptr<plex::PlexService> service;
    plex::PlexServer server;
    QString sectionKey;
    QString sectionTitle;
    QString providerName;
};

// The library grid of one section in one order (or of one genre): loads pages of 50 items, the first when it is
// first shown and the next whenever the grid asks for more; shows a loading view, an error view with "Retry" when
// the first page fails, "No content available" when the section is empty, else the grid. A later page that fails
// leaves the tiles as they are, and the next scroll past 80 % asks for it again. GUI thread only.
class PlexGridContentLoader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;
    static constexpr int kPageLimitMs = 30'000;

    PlexGridContentLoader(PlexUiServices services, PlexSectionSource source, PlexSortType sortType,
                          std::optional<QString> genreKey = {}, QWidget* parent = nullptr);
    ~PlexGridContentLoader() override;

    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] bool hasMore() const { return _hasMore; }
    [[nodiscard]] const std::optional<QString>& errorText() const { return _errorText; }
    [[nodiscard]] PlexGridView* grid() const { return _grid; }
    [[nodiscard]] const PlexGridModel& model() const { return *_model; }
    // The view shown: "error", "loading", "empty" or "grid".
    [[nodiscard]] QString shownView() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> loadItems();
    void startLoad();
    void retry();
    void updateView();
    void log(const QString& line) const;

    PlexUiServices _services;
    PlexSectionSource _source;
    PlexSortType _sortType;
    std::optional<QString> _genreKey;
    bool _isLoading = true;
    bool _hasMore = false;
    bool _started = false;
    std::optional<QString> _errorText;
    PlexGridModel* _model = nullptr;
    PlexGridView* _grid = nullptr;
    QStackedWidget* _views = nullptr;
    QWidget* _errorView = nullptr;
    QLabel* _errorLabel = nullptr;
    QWidget* _loadingView = nullptr;
    QWidget* _emptyView = nullptr;
};

}  // namespace korvid::plex_ui
