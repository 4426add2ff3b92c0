#pragma once

// The foundation room holds the records, settings, logging, masking, history and utilities every other room uses;
// this is one window's state over them.

#include "app/foundation/app_state.h"
#include "app/foundation/log/credential_mask.h"
#include "app/foundation/list_type.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/ordered_map.h"
#include "app/foundation/playback_state.h"
#include "app/foundation/provider_details.h"
#include "app/foundation/records/category_name_cache.h"
#include "app/foundation/records/history_records.h"
#include "app/foundation/records/json.h"
#include "app/foundation/records/provider_data.h"
#include "app/foundation/records/x_stream.h"
#include "app/foundation/settings.h"
#include "glaze/value.h"

#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace glaze {
class Clock;
class Preferences;
}  // namespace glaze

namespace korvid {

class WatchHistoryManager;

// The app-wide state of one window: what several screens and services of that window read and write. Each
// window's App owns exactly one; nothing here is shared with another window or a worker (a worker gets copies in
// its requests). GUI thread only.
class Globals {
public:
    Globals(const glaze::Clock& clock, glaze::Preferences& prefs);
    ~Globals();
    Globals(const Globals&) = delete;
    Globals& operator=(const Globals&) = delete;

    const glaze::Clock& clock() const { return _clock; }
    glaze::Preferences& prefs() { return _prefs; }
    Logger& logger() { return _logger; }
    const Logger& logger() const { return _logger; }
    CredentialMask& credentialMask() { return _credentialMask; }
    AppState& appState() { return _appState; }

    // --- Settings and filters ---
    AppSettings settings;
    Json hiddenCategories = Json::object();
    Json hiddenChannels = Json::object();

    // Reads the sixteen settings and the two filters. A key holding a value of another type takes its default
    // and is logged; the load itself does not fail.
    void loadAppSettings();
    // Writes the sixteen settings in table order, then logs them (the web-server password only as "(set)" or
    // "(auto-generate)").
    void saveAppSettings();
    // Reloads the two filters; failures are reported through logE and leave what was already replaced.
    void reloadFiltersFromPrefs();

    // --- Source registry ---
    ProviderRegistry pds;
    std::optional<ProviderDetails> currentProviderDetails;  // none until the first launch sets it

    // Start-up: replaces pds with the stored registry ("providerDetails"). A malformed preference is logged and
    // leaves the registry empty; the stored text is not touched. Returns false in that case.
    bool loadProviderDetails();
    // Writes pds to "providerDetails" and logs it without passwords or playlist/guide addresses. The store may hold
    // another window's later save: this window's changes since it loaded (per source) are applied to what is stored
    // now, and pds becomes the result. An unreadable stored registry is kept aside first. False (logged) when the
    // registry could not be written. Never throws.
    bool saveProviderDetails();
    // Keeps an unreadable stored registry as "providerDetails.bad-<ms since the epoch>", once per text: the save
    // that follows a failed load does not keep the same text again. Returns the key it is kept under.
    QString keepStoredRegistryAside(const glaze::Value& stored);
    // Empties one source's part of the catalogue (the source stays present with no categories and no items).
    void emptyProviderData(const QString& providerName);
    // Re-reads the registered users, passwords, playlist and guide addresses into the credential mask; load and
    // save call it.
    void refreshCredentialMask();

    // --- Catalogue ---
    ProviderData p;
    CategoryNameCache categoryNameCache;

    void cacheCategoryName(const QString& categoryId, const QString& categoryName, const QString& providerName,
                           CategoryKind kind = CategoryKind::live)
    {
        categoryNameCache.cacheCategoryName(categoryId, categoryName, providerName, kind);
    }
    std::optional<QString> getCachedCategoryName(const QString& categoryId, const QString& providerName,
                                                 CategoryKind kind = CategoryKind::live) const
    {
        return categoryNameCache.getCachedCategoryName(categoryId, providerName, kind);
    }
    // XCategory's display name in this window, among the names of its kind.
    QString categoryName(const XCategory& category, CategoryKind kind = CategoryKind::live)
    {
        return category.categoryName(categoryNameCache, currentProviderName, kind);
    }
    // The id of the first category of the source (live, then movies, then series) whose display name matches
    // case-insensitively; "" when none.
    QString getCategoryIdByName(const QString& providerName, const QString& displayName);

    QHash<QString, QString> lastCategoryIdMap;    // source -> last selected category id
    QHash<QString, QString> lastCategoryNameMap;  // source -> last selected category name
    Json hdhomerunMap = Json::object();           // tuner DeviceID -> discovery record
    OrderedMap<QString, bool> receivedDataChunks = initialReceivedDataChunks();

    // --- Histories ---
    std::vector<XChannelHistory> favorites;
    std::vector<XChannelHistory> channelHistory;
    // Up to 50,000 plays: each new one drops the oldest, which a deque does without moving all the others.
    std::deque<XStreamHistory> streamHistory;
    // The window's watch history, made on first use (not loaded until its initialize()).
    WatchHistoryManager& watchHistory();

    // --- Playback ---
    QString currentUrl;
    QString currentProviderName;
    QString currentCategoryIndex;
    std::optional<QString> currentCategoryName;
    qint64 currentStreamId = -1;
    bool currentLiveStream = false;
    qint64 initialSeekPositionMs = 0;
    std::optional<ListType> lastListType;
    std::optional<QString> currentSeriesId;
    std::optional<qint64> currentSeasonNum;
    std::optional<qint64> currentEpisodeNum;
    QString lastSeriesId;
    std::optional<qint64> lastSeriesSeasonNum;
    std::optional<qint64> lastSeriesEpisodeNum;
    std::optional<QString> lastSeriesName;
    std::optional<QString> lastSeriesYear;
    std::optional<QString> lastWatchedSeriesName;
    std::optional<QString> lastWatchedVodName;
    std::optional<QString> lastVodStreamId;
    QString currentUpstreamUrl;
    bool currentRequireLocalProxy = false;
    bool currentRequireAuthHeaders = false;
    OrderedMap<QString, QString> currentPlaybackHeaderOverrides;
    OrderedMap<QString, QString> defaultHeaders;

    // Before each launch: no proxy, no auth headers, no header overrides.
    void resetPlaybackRequirements();

    // What the window plays or played last, and the movie or episode now playing (none for live TV).
    PlaybackState playbackState;
    std::optional<XStream> currentStream;
    // The player's isPlayingNotifier, set by the shell once the channel endpoint exists; unset reads as false.
    std::function<bool()> playerIsPlaying;

    // --- Constants of the window ---
    bool isDesktop = true;
    qint64 epgPastHours = 2;
    qint64 epgFutureHours = 4;

    // The series id as text when it is valid (present, non-empty, not "0"), else "".
    static QString sanitizeSeriesId(const Json& value);
    static bool isValidSeriesId(const std::optional<QString>& seriesId);

private:
    static OrderedMap<QString, bool> initialReceivedDataChunks();
    // A stored registry value: none when it is not a readable registry, empty when absent.
    static std::optional<ProviderRegistry> readRegistry(const std::optional<glaze::Value>& stored);

    const glaze::Clock& _clock;
    glaze::Preferences& _prefs;
    Logger _logger;
    CredentialMask _credentialMask;
    std::optional<glaze::Value> _registryKeptAside;
    AppState _appState;
    std::unique_ptr<WatchHistoryManager> _watchHistory;
};

// The build's compile-time values ("__BUILD_TIME__" / "__GLAZE_VERSION__" when the build gave none).
QString buildTime();
QString glazeVersion();

}  // namespace korvid
