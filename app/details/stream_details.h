#pragma once

#include "app/details/details_services.h"
#include "app/foundation/records/x_stream.h"
#include "app/foundation/records/x_vod_info.h"
#include "glaze/lifetime.h"

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace glaze {
class RouteAware;
}

namespace korvid {
class MovieWatchHistoryItem;
}

namespace korvid::details {

class DetailsButton;

// The movie details page ("/stream_details"): poster, name, rating, a "Watched" badge, Play or "Resume from
// <time>" with "Start Over", "VLC", the watched toggle, the watch-options menu, and the plot, cast, director,
// genres and release date of the source's VOD-info reply. The parsed reply is cached per source and movie, so a
// second visit asks the source nothing. Keys: Left/Right move along the buttons, Down/Up to and from Start Over or
// scroll, OK presses, Space plays, Back closes. GUI thread only.
class StreamDetails : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kResumeThresholdMs = 10'000;

    StreamDetails(DetailsServices services, XStream stream, QString providerName, QWidget* parent = nullptr);
    ~StreamDetails() override;

    // "parsed-vod-info-<source name>-<stream id>".
    static QString parsedInfoCacheKey(const QString& providerName, const QString& streamId);

    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] bool isWatched() const { return _watched; }
    [[nodiscard]] qint64 savedProgress() const { return _savedProgress; }
    // The texts of the details area, top to bottom (labels and their texts, or the message shown).
    [[nodiscard]] QStringList detailsTexts() const;
    [[nodiscard]] DetailsButton* playButton() const { return _play; }
    [[nodiscard]] DetailsButton* vlcButton() const { return _vlc; }
    [[nodiscard]] DetailsButton* watchedButton() const { return _watchedButton; }
    [[nodiscard]] DetailsButton* startOverButton() const { return _startOver; }
    [[nodiscard]] DetailsButton* optionsButton() const { return _options; }
    [[nodiscard]] QScrollArea* body() const { return _body; }

protected:
    // The buttons sit in a scroll area, which would take the arrows for itself: their keys come here first.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] bool showResume() const { return _savedProgress > kResumeThresholdMs; }
    [[nodiscard]] bool keysEnabled() const;
    [[nodiscard]] bool buttonHasFocus() const;
    [[nodiscard]] std::optional<QString> seriesSuffix() const;
    void fetchSavedProgress();
    void loadWatchHistory();
    QCoro::Task<> asyncGetMoreData();
    void updateUIWithDetails(const XVodInfo& info);
    void handleFetchError(const QString& message);
    void setDetailsContent(QWidget* content);
    void updateWatchedStatus(bool watched);
    void clearProgress();
    void startOver();
    void launchVideo();
    void vlcAction(bool fromButton);
    void showWatchOptions();
    void refresh();
    void scrollBy(int delta);
    void scrollTo(int value);

    DetailsServices _services;
    XStream _stream;
    QString _providerName;
    glaze::Lifetime _lifetime;
    glaze::RouteAware* _route = nullptr;
    bool _loading = true;
    qint64 _savedProgress = 0;
    std::shared_ptr<MovieWatchHistoryItem> _history;
    bool _watched = false;
    bool _historyLoaded = false;

    QScrollArea* _body = nullptr;
    QLabel* _badge = nullptr;
    DetailsButton* _play = nullptr;
    DetailsButton* _vlc = nullptr;
    DetailsButton* _watchedButton = nullptr;
    DetailsButton* _startOver = nullptr;
    DetailsButton* _options = nullptr;
    QVBoxLayout* _detailsLayout = nullptr;
    QPointer<QWidget> _detailsContent;
};

}  // namespace korvid::details
