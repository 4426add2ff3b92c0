#pragma once

#include "app/details/details_services.h"
#include "app/details/watch_history_rows.h"
#include "glaze/lifetime.h"

#include <QAbstractScrollArea>
#include <QWidget>

#include <QCoroTask>

#include <array>

namespace korvid::details {

class HistoryCards;

// The watch-history page ("/watch_history"): the channels, movies and series watched last, newest first, as three
// rows of cards ("TV Channels (n)", "Movies (n)", "TV Series (n)"), each episode of a series folded into one card
// for the series. Up/Down choose the row, Left/Right the card, OK opens it: a channel plays, a movie or a series
// opens its details page (the page closes first). The lists are read once per opening; the movies and series are
// looked up in the catalogue once too, on the thread pool, and the cards' bars fill when they are found. GUI
// thread only.
class WatchHistoryDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSectionHeight = 234;
    static constexpr int kCardStep = 196;

    explicit WatchHistoryDialog(DetailsServices services, QWidget* parent = nullptr);
    ~WatchHistoryDialog() override;

    [[nodiscard]] int selectedSection() const { return _section; }
    [[nodiscard]] int selectedIndex() const { return _index; }
    [[nodiscard]] const HistoryRows& rows() const { return _rows; }
    [[nodiscard]] int cardCount(int section) const;
    // The card's title and subtitle, and its bar's fill (0: none).
    [[nodiscard]] QString cardTitle(int section, int index) const;
    [[nodiscard]] QString cardSubtitle(int section, int index) const;
    [[nodiscard]] double cardProgress(int section, int index);
    [[nodiscard]] QString sectionTitle(int section) const;
    [[nodiscard]] HistoryCards* cards() const { return _cards; }
    // True until the movies and series have been looked up in the catalogue.
    [[nodiscard]] bool isLoading() const { return _loading; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class HistoryCards;
    void launchItem(int section, int index);
    void selectSection(int section);
    void selectCard(int index);
    QCoro::Task<> findInCatalogue();
    // Keeps the catalogue's items at the spots; false when one is no longer there (the catalogue changed).
    bool takeMatches(const HistorySpots& spots);
    void findInCatalogueNow();

    DetailsServices _services;
    glaze::Lifetime _lifetime;  // expires with the page: a late lookup is dropped
    HistoryRows _rows;
    bool _loading = true;
    std::vector<std::optional<CatalogueMatch<XStream>>> _movieMatches;       // per movie row
    std::vector<std::optional<CatalogueMatch<XSeriesInfo>>> _seriesMatches;  // per series row
    int _section = 0;
    int _index = 0;
    HistoryCards* _cards = nullptr;
};

}  // namespace korvid::details
