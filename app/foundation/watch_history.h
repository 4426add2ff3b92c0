#pragma once

#include "app/foundation/records/json.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace korvid {

class Globals;

// One remembered movie, episode or (for stored items of another kind) plain item. Items compare by identity.
class WatchHistoryItem {
public:
    WatchHistoryItem(QString title, std::optional<QString> imdbId, std::optional<QString> tmdbId, QString providerName,
                     qint64 lastWatchedTimestamp, bool watched = false, qint64 progressMs = 0);
    virtual ~WatchHistoryItem() = default;

    QString title;
    std::optional<QString> imdbId;
    std::optional<QString> tmdbId;
    QString providerName;
    qint64 lastWatchedTimestamp = 0;  // ms since the epoch
    bool watched = false;
    qint64 progressMs = 0;

    // "title", "imdbId", "tmdbId", "providerName", "lastWatchedTimestamp", "watched", "progressMs", then the kind's.
    virtual Json toJson() const;
    bool matchesId(const std::optional<QString>& id) const;
    // Titles equal ignoring letter case, provider names equal exactly.
    bool matchesTitleAndProvider(const QString& otherTitle, const QString& otherProvider) const;

    // Reads an item by its "type"; throws TypeError when a required value is missing or of the wrong kind.
    static std::shared_ptr<WatchHistoryItem> fromJson(const Json& json);
};

class MovieWatchHistoryItem final : public WatchHistoryItem {
public:
    MovieWatchHistoryItem(QString title, std::optional<QString> imdbId, std::optional<QString> tmdbId,
                          QString providerName, qint64 lastWatchedTimestamp, bool watched, qint64 progressMs,
                          std::optional<qint64> movieId, std::optional<qint64> year);

    std::optional<qint64> movieId;
    std::optional<qint64> year;

    Json toJson() const override;
};

class EpisodeWatchHistoryItem final : public WatchHistoryItem {
public:
    // The title is the episode title when given, else "S01E02" (numbers padded to two digits).
    EpisodeWatchHistoryItem(QString seriesTitle, std::optional<QString> seriesImdbId,
                            std::optional<QString> seriesTmdbId, qint64 seasonNumber, qint64 episodeNumber,
                            std::optional<QString> episodeTitle, std::optional<qint64> episodeId, QString providerName,
                            qint64 lastWatchedTimestamp, bool watched, qint64 progressMs);

    QString seriesTitle;
    std::optional<QString> seriesImdbId;
    std::optional<QString> seriesTmdbId;
    qint64 seasonNumber = 0;
    qint64 episodeNumber = 0;
    std::optional<QString> episodeTitle;
    std::optional<qint64> episodeId;

    Json toJson() const override;
    bool matchesEpisode(qint64 season, qint64 episode, const QString& otherSeriesTitle) const;
};

using WatchHistoryItemPtr = std::shared_ptr<WatchHistoryItem>;

// The optional values of a movie report; each left empty when the caller does not give it.
struct MovieHistoryUpdate {
    std::optional<QString> imdbId{};
    std::optional<qint64> movieId{};
    std::optional<qint64> progressMs{};
    std::optional<bool> watched{};
};

// The window's watch history: every played movie and episode per source, kept in memory as one list and stored as
// one JSON array under "korv_watch_history". A report that only moves the position writes a small checkpoint
// ("current_playback_progress") and marks the list pending; the next report or a flush writes the full list.
// A full save merges into what the store holds now (per item, the later lastWatchedTimestamp wins), so windows
// do not drop each other's items. There is no item limit. GUI thread only.
class WatchHistoryManager {
public:
    static const QString kHistoryKey;   // "korv_watch_history"
    static const QString kProgressKey;  // "current_playback_progress"
    static constexpr qint64 kCheckpointStepMs = 10'000;

    explicit WatchHistoryManager(Globals& globals);

    const std::vector<WatchHistoryItemPtr>& items() const { return _items; }
    bool hasPendingChanges() const { return _hasPendingChanges; }

    // Loads the stored list once; later calls do nothing.
    void initialize();
    void load();
    void save();
    void flushPendingChanges();

    void updateMovieHistory(const QString& providerName, const QString& title, std::optional<qint64> year,
                            const MovieHistoryUpdate& update = {});
    void updateEpisodeHistory(const QString& providerName, const QString& seriesTitle, qint64 seasonNumber,
                              qint64 episodeNumber, const std::optional<QString>& episodeTitle, qint64 progressMs,
                              bool watched, std::optional<qint64> episodeId = std::nullopt);

    std::shared_ptr<MovieWatchHistoryItem> getMovieHistory(const QString& providerName, const QString& title) const;
    std::vector<std::shared_ptr<EpisodeWatchHistoryItem>> getSeriesHistory(const QString& providerName,
                                                                           const QString& seriesTitle) const;
    std::shared_ptr<EpisodeWatchHistoryItem> getLatestUnwatchedEpisode(const QString& providerName,
                                                                       const QString& seriesTitle) const;

    // "<provider>:<title>" for a movie, "<provider>:<series>:S<season>E<episode>" for an episode.
    static QString itemKey(const QString& providerName, const QString& title);
    static QString itemKey(const QString& providerName, const QString& seriesTitle, qint64 season, qint64 episode);

private:
    struct Parsed {
        std::vector<WatchHistoryItemPtr> items;
        bool unreadable = false;  // the text, or one of its elements, could not be read
    };
    // report: log what cannot be read (the load does; a save re-reading the store does not).
    Parsed parse(const QString& text, bool report) const;
    bool shouldSaveProgress(const QString& key, qint64 progressMs) const;
    void saveCurrentProgress(const QString& key, qint64 progressMs);
    void saveOrCheckpoint(bool significant, const QString& key, std::optional<qint64> progressMs);

    Globals& _globals;
    std::vector<WatchHistoryItemPtr> _items;
    bool _isLoaded = false;
    std::optional<QString> _lastProgressKey;
    qint64 _lastProgressMs = 0;
    bool _hasPendingChanges = false;
};

// The recent channels ("channel_history_full") into globals.channelHistory, unless it holds some already; a stored
// list that cannot be read is logged and left out.
void loadAndSaveTVChannelHistory(Globals& globals);

}  // namespace korvid
