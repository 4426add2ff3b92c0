#pragma once

#include "app/details/series_navigation.h"
#include "app/details/series_rows.h"

#include <QAbstractScrollArea>
#include <QPointer>

#include <vector>

namespace korvid::details {

// What the episode list shows; the series page owns it and tells the list when it changed.
struct EpisodeListModel {
    SeasonEpisodes seasons;
    QSet<QString> expanded;
    EpisodeHistory history;
    SeriesSelection selection;
};

// The series page's scrolling body: a top part (the series' own data, a widget that scrolls with the rows) and
// below it the season headers and episode rows, painted from the model with no widget per row, so a series of
// thousands of episodes costs one paint of the rows in view. A click on a header toggles it; a click on a row plays
// the episode or presses its "VLC" or watch button. GUI thread only.
class EpisodeList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 52;
    static constexpr int kRowHeight = 60;

    explicit EpisodeList(const EpisodeListModel& model, QWidget* parent = nullptr);

    // The part above the rows; the list keeps it as wide as its view.
    void setTopWidget(QWidget* top);
    // Seasons, expansion or history changed: the rows are laid out again.
    void rebuild();
    // Only the selection moved: the rows of both selections are painted again.
    void restyle(const SeriesSelection& before);

    // Scrolls so that the episode row or season header sits at `fraction` of the view's height.
    void bringEpisodeTo(int episodeIndex, double fraction);
    void bringSeasonTo(int position, double fraction);
    void scrollToTop();
    [[nodiscard]] int rowsTop() const;
    // The rectangle of a row in view coordinates; empty when there is no such row.
    [[nodiscard]] QRect episodeRect(int episodeIndex) const;
    [[nodiscard]] QRect seasonRect(int position) const;

Q_SIGNALS:
    void seasonClicked(int position);
    void episodeClicked(int episodeIndex, korvid::details::FocusedElement element);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Row {
        bool header = false;
        int seasonPosition = 0;
        int episodeIndex = -1;
        QString seasonKey;
        const XSeriesEpisode* episode = nullptr;
    };
    void layoutTop();
    void updateScrollRange();
    [[nodiscard]] int rowTop(size_t row) const;
    [[nodiscard]] int contentHeight() const;
    [[nodiscard]] int rowAt(int contentY) const;
    [[nodiscard]] QRect rowRect(int row) const;
    // The play area, "VLC" button and watch toggle of an episode row.
    [[nodiscard]] QRect vlcArea(const QRect& row) const;
    [[nodiscard]] QRect watchArea(const QRect& row) const;
    void bringRowTo(int row, double fraction);
    void paintHeader(QPainter& painter, const QRect& rect, const Row& row) const;
    void paintEpisode(QPainter& painter, const QRect& rect, const Row& row) const;

    const EpisodeListModel& _model;
    QPointer<QWidget> _top;
    std::vector<Row> _rows;
    std::vector<int> _tops;  // content y of each row
    std::vector<int> _episodeRows;
    std::vector<int> _seasonRows;
};

}  // namespace korvid::details
