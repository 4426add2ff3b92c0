#pragma once

#include "app/details/details_services.h"
#include "app/details/episode_list.h"
#include "app/foundation/records/x_series_info.h"
#include "glaze/lifetime.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace glaze {
class RouteAware;
class Timer;
}  // namespace glaze

namespace korvid::details {

class ResumeDialog;

// The series page ("/series_details"): the series' own data, then its seasons and episodes from the source's
// series-information reply, cached parsed under "parsed-series-info-<source>-<series id>" (the entry the
// next-episode flow reads too), so a revisit asks the source nothing. Each row shows the episode's number,
// title, watched mark and progress from the watch history, and plays it (asking "Resume playback?" when it was
// started), plays it through the "VLC" button, or toggles it watched. Up/Down walk headers and rows and repeat
// while held, Left/Right move within a row, OK acts, Back closes. GUI thread only.
class SeriesDetails : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAttempts = 3;
    static constexpr qint64 kSmallestReplyBytes = 10;
    static constexpr int kRepeatDelayMs = 350;
    static constexpr int kRepeatIntervalMs = 120;
    static constexpr int kInitialFocusDelayMs = 300;

    SeriesDetails(DetailsServices services, XSeriesInfo series, QString providerName, QWidget* parent = nullptr);
    ~SeriesDetails() override;

    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] const std::optional<QString>& errorText() const { return _errorText; }
    [[nodiscard]] const EpisodeListModel& model() const { return _model; }
    [[nodiscard]] EpisodeList* list() const { return _list; }
    [[nodiscard]] QPushButton* retryButton() const { return _retry; }
    [[nodiscard]] QString statusText() const;
    // The prompt while one is open, else null.
    [[nodiscard]] ResumeDialog* resumePrompt() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] QString parsedInfoCacheKey() const;
    [[nodiscard]] SeriesNavigation navigation() const { return {_model.seasons, _model.expanded}; }
    QWidget* buildTop();
    QCoro::Task<> asyncGetMoreData();
    // One fetch and parse; throws with the attempt's error text.
    QCoro::Task<std::optional<XSeries>> fetchOnce(glaze::Lifetime::Watch lifetime);
    void handleFetchError(const QString& message);
    void updateUIWithDetails(const XSeries& series);
    void loadWatchHistory();
    void applyHistoryProgress();
    void showStatus();
    void select(const SeriesSelection& selection);
    void apply(const SeriesNavigation::Move& move);
    void moveUpDown(int step);
    void startRepeat(int key);
    void stopRepeat();
    void toggleSeason(const QString& key);
    void activate(int episodeIndex, FocusedElement element, bool fromKeyboard);
    void requestFocusOnFirstSeason();
    void requestFocusOnEpisode(const QString& season, qint64 episodeNum);
    QCoro::Task<> launchEpisode(XSeriesEpisode episode);
    QCoro::Task<bool> showResumeDialog(qint64 positionMs);
    void externalPlayer(const XSeriesEpisode& episode);
    void updateEpisodeWatchedStatus(const XSeriesEpisode& episode, qint64 season, bool watched);
    [[nodiscard]] qint64 recordedProgress(const QString& episodeId) const;

    DetailsServices _services;
    XSeriesInfo _series;
    QString _providerName;
    // Ends when the page is popped, before it is deleted.
    glaze::Lifetime _lifetime;
    glaze::RouteAware* _route = nullptr;

    bool _loading = true;
    std::optional<QString> _errorText;
    EpisodeListModel _model;
    std::optional<qint64> _resumeSeason;
    std::optional<qint64> _resumeEpisode;

    std::unique_ptr<glaze::Timer> _repeatTimer;
    int _repeatKey = 0;
    bool _repeating = false;

    EpisodeList* _list = nullptr;
    QWidget* _top = nullptr;
    QWidget* _backdropSlot = nullptr;
    QWidget* _posterSlot = nullptr;
    QLabel* _status = nullptr;
    QPushButton* _retry = nullptr;
    QPointer<ResumeDialog> _prompt;
};

}  // namespace korvid::details
