/*
 * Keeps the list of watched movies and episodes and stores it as one JSON text in the preferences.
 * Items write themselves as JSON, and a static reader rebuilds the right kind. An update finds its
 * item, replaces it with a new object, and then writes either the full list or just a small
 * progress record. A full write first merges with what the store holds, because windows share it.
 * initialize() fills the list, so it belongs before the lookups. The free function at the end
 * separately reloads the TV channel history into the globals.
 */
#include "app/foundation/watch_history.h"

#include "app/foundation/globals.h"
#include "app/foundation/log/logger.h"
#include "app/foundation/records/history_records.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"

#include <QHash>

#include <algorithm>
#include <exception>

namespace korvid {

namespace {

// Treats a missing key and a JSON null alike: both give nullptr. The result points into json, so
// it must not outlive it.
const Json* present(const Json& json, const char* key)
{
    const auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

// A null value pointer, which present() also gives for a JSON null, reads as "title is missing"; a
// value of another kind is named in the text instead.
[[noreturn]] void wrongKind(const char* key, const char* wanted, const Json* value)
{
    throw TypeError(std::string(key) + (value
                                            ? " is not a " + std::string(wanted) + " but " + utf8(jsonKindName(*value))
                                            : std::string(" is missing")));
}

QString requiredText(const Json& json, const char* key)
{
    const Json* v = present(json, key);
    if (!v || !v->is_string())
        wrongKind(key, "String", v);
    return qs(v->get<std::string>());
}

// A number written as 5.0 is refused too, since the JSON library parses it as floating point.
qint64 requiredInt(const Json& json, const char* key)
{
    const Json* v = present(json, key);
    if (!v || !v->is_number_integer())
        wrongKind(key, "int", v);
    return v->get<qint64>();
}

// Absent or null gives nullopt, but a value of another kind still throws, and fromJson() then
// gives up the whole item.
std::optional<QString> optionalText(const Json& json, const char* key)
{
    const Json* v = present(json, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        wrongKind(key, "String", v);
    return qs(v->get<std::string>());
}

std::optional<qint64> optionalInt(const Json& json, const char* key)
{
    const Json* v = present(json, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number_integer())
        wrongKind(key, "int", v);
    return v->get<qint64>();
}

bool flagOr(const Json& json, const char* key, bool fallback)
{
    const Json* v = present(json, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        wrongKind(key, "bool", v);
    return v->get<bool>();
}

// An absent value is written as an explicit null, which present() reads back as absent.
Json nullable(const std::optional<QString>& text)
{
    return text ? Json(utf8(*text)) : Json();
}
Json nullable(const std::optional<qint64>& number)
{
    return number ? Json(*number) : Json();
}

// Pads to at least two digits and never cuts: 3 gives "03", 123 stays "123".
QString twoDigits(qint64 number)
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

// Which stored item another window's copy of an item is: the kind and what the matching rules compare.
QString mergeKey(const WatchHistoryItem& item)
{
    if (const auto* episode = dynamic_cast<const EpisodeWatchHistoryItem*>(&item)) {
        return QStringLiteral("episode\n%1\n%2\n%3\n%4")
            .arg(episode->providerName, episode->seriesTitle.toLower())
            .arg(episode->seasonNumber)
            .arg(episode->episodeNumber);
    }
    // Items that are not episodes end here. A plain item gets its own prefix, so it never replaces
    // a movie of the same title and provider in save().
    const bool movie = dynamic_cast<const MovieWatchHistoryItem*>(&item) != nullptr;
    return (movie ? QStringLiteral("movie\n") : QStringLiteral("item\n")) + item.providerName + u'\n' +
           item.title.toLower();
}

}  // namespace

// --- Items ---

WatchHistoryItem::WatchHistoryItem(QString title_, std::optional<QString> imdbId_, std::optional<QString> tmdbId_,
                                   QString providerName_, qint64 lastWatchedTimestamp_, bool watched_,
                                   qint64 progressMs_)
    : title(std::move(title_)),
      imdbId(std::move(imdbId_)),
      tmdbId(std::move(tmdbId_)),
      providerName(std::move(providerName_)),
      lastWatchedTimestamp(lastWatchedTimestamp_),
      watched(watched_),
      progressMs(progressMs_)
{
}

// Writes no "type", so a plain item comes back through the last branch of fromJson(). The
// subclasses call this first and add their own type and fields.
Json WatchHistoryItem::toJson() const
{
    Json j = Json::object();
    j["title"] = utf8(title);
    j["imdbId"] = nullable(imdbId);
    j["tmdbId"] = nullable(tmdbId);
    j["providerName"] = utf8(providerName);
    j["lastWatchedTimestamp"] = lastWatchedTimestamp;
    j["watched"] = watched;
    j["progressMs"] = progressMs;
    return j;
}

// Both ids must be present; otherwise two items without an id would count as the same one.
bool WatchHistoryItem::matchesId(const std::optional<QString>& id) const
{
    return imdbId && id && *imdbId == *id;
}

// The title ignores letter case, the provider does not: "Heat" and "HEAT" match under "Kino", but
// not when one provider is spelled "kino".
bool WatchHistoryItem::matchesTitleAndProvider(const QString& otherTitle, const QString& otherProvider) const
{
    return title.toLower() == otherTitle.toLower() && providerName == otherProvider;
}

// Builds the class that "type" names; a type that is missing, not text or unknown gives a plain
// item. A required field that is missing, or a field of the wrong kind, throws TypeError, which
// parse() catches for each element. A missing "watched" reads as false and a missing "progressMs"
// as 0.
std::shared_ptr<WatchHistoryItem> WatchHistoryItem::fromJson(const Json& j)
{
    if (!j.is_object())
        throw TypeError("history item is not a Map but " + utf8(jsonKindName(j)));
    const QString provider = requiredText(j, "providerName");
    const qint64 timestamp = requiredInt(j, "lastWatchedTimestamp");
    const bool watched = flagOr(j, "watched", false);
    const qint64 progress = optionalInt(j, "progressMs").value_or(0);
    const Json* type = present(j, "type");
    const QString kind = type && type->is_string() ? qs(type->get<std::string>()) : QString();
    if (kind == u"episode") {
        return std::make_shared<EpisodeWatchHistoryItem>(
            requiredText(j, "seriesTitle"), optionalText(j, "seriesImdbId"), optionalText(j, "seriesTmdbId"),
            requiredInt(j, "seasonNumber"), requiredInt(j, "episodeNumber"), optionalText(j, "episodeTitle"),
            optionalInt(j, "episodeId"), provider, timestamp, watched, progress);
    }
    // Read only after the episode branch, so an episode record needs a seriesTitle but no title.
    const QString title = requiredText(j, "title");
    if (kind == u"movie") {
        return std::make_shared<MovieWatchHistoryItem>(title, optionalText(j, "imdbId"), optionalText(j, "tmdbId"),
                                                       provider, timestamp, watched, progress,
                                                       optionalInt(j, "movieId"), optionalInt(j, "year"));
    }
    return std::make_shared<WatchHistoryItem>(title, optionalText(j, "imdbId"), optionalText(j, "tmdbId"), provider,
                                              timestamp, watched, progress);
}

MovieWatchHistoryItem::MovieWatchHistoryItem(QString title_, std::optional<QString> imdbId_,
                                             std::optional<QString> tmdbId_, QString providerName_,
                                             qint64 lastWatchedTimestamp_, bool watched_, qint64 progressMs_,
                                             std::optional<qint64> movieId_, std::optional<qint64> year_)
    : WatchHistoryItem(std::move(title_), std::move(imdbId_), std::move(tmdbId_), std::move(providerName_),
                       lastWatchedTimestamp_, watched_, progressMs_),
      movieId(movieId_),
      year(year_)
{
}

Json MovieWatchHistoryItem::toJson() const
{
    Json j = WatchHistoryItem::toJson();
    j["type"] = "movie";
    j["movieId"] = nullable(movieId);
    j["year"] = nullable(year);
    return j;
}

// The base title is the episode's own title or, without one, a code made from the numbers: season
// 1, episode 5 gives "S01E05". The base is constructed before the members, so episodeTitle_ is
// copied there and moved into its own field afterwards; moving it earlier would leave that field
// with an emptied text. The base ids stay absent, and the series ids have their own fields.
EpisodeWatchHistoryItem::EpisodeWatchHistoryItem(QString seriesTitle_, std::optional<QString> seriesImdbId_,
                                                 std::optional<QString> seriesTmdbId_, qint64 seasonNumber_,
                                                 qint64 episodeNumber_, std::optional<QString> episodeTitle_,
                                                 std::optional<qint64> episodeId_, QString providerName_,
                                                 qint64 lastWatchedTimestamp_, bool watched_, qint64 progressMs_)
    : WatchHistoryItem(
          episodeTitle_
              ? *episodeTitle_
              : QStringLiteral("S") + twoDigits(seasonNumber_) + QStringLiteral("E") + twoDigits(episodeNumber_),
          std::nullopt, std::nullopt, std::move(providerName_), lastWatchedTimestamp_, watched_, progressMs_),
      seriesTitle(std::move(seriesTitle_)),
      seriesImdbId(std::move(seriesImdbId_)),
      seriesTmdbId(std::move(seriesTmdbId_)),
      seasonNumber(seasonNumber_),
      episodeNumber(episodeNumber_),
      episodeTitle(std::move(episodeTitle_)),
      episodeId(episodeId_)
{
}

// The base's "title" is written as well, but fromJson() does not read it for an episode: the
// constructor derives it again.
Json EpisodeWatchHistoryItem::toJson() const
{
    Json j = WatchHistoryItem::toJson();
    j["type"] = "episode";
    j["seriesTitle"] = utf8(seriesTitle);
    j["seriesImdbId"] = nullable(seriesImdbId);
    j["seriesTmdbId"] = nullable(seriesTmdbId);
    j["seasonNumber"] = seasonNumber;
    j["episodeNumber"] = episodeNumber;
    j["episodeTitle"] = nullable(episodeTitle);
    j["episodeId"] = nullable(episodeId);
    return j;
}

// Does not compare the provider; updateEpisodeHistory() checks that itself.
bool EpisodeWatchHistoryItem::matchesEpisode(qint64 season, qint64 episode, const QString& otherSeriesTitle) const
{
    return seasonNumber == season && episodeNumber == episode && seriesTitle.toLower() == otherSeriesTitle.toLower();
}

// --- Manager ---

const QString WatchHistoryManager::kHistoryKey = QStringLiteral("korv_watch_history");
// Holds one record only: each checkpoint overwrites the one before, whichever item it was for.
const QString WatchHistoryManager::kProgressKey = QStringLiteral("current_playback_progress");

WatchHistoryManager::WatchHistoryManager(Globals& globals) : _globals(globals) {}

// Names an item in the progress record and for the checkpoint throttle. Letter case is kept,
// unlike in mergeKey(), which identifies items when lists are merged.
QString WatchHistoryManager::itemKey(const QString& providerName, const QString& title)
{
    return providerName + u':' + title;
}

// The numbers are not padded: provider "Kino", series "Dark", season 1, episode 2 give
// "Kino:Dark:S1E2".
QString WatchHistoryManager::itemKey(const QString& providerName, const QString& seriesTitle, qint64 season,
                                     qint64 episode)
{
    return QStringLiteral("%1:%2:S%3E%4").arg(providerName, seriesTitle).arg(season).arg(episode);
}

// Reads a stored history and notes whether anything in it was lost. unreadable is set when the
// whole text fails and also when a single element does; save() relies on it to keep the original
// before overwriting. report affects logging only: load() reports, while save() passes false and
// logs its own warning.
WatchHistoryManager::Parsed WatchHistoryManager::parse(const QString& text, bool report) const
{
    Parsed parsed;
    Json list;
    try {
        list = Json::parse(utf8(text));
        if (!list.is_array())
            throw TypeError("the history is not a List but " + utf8(jsonKindName(list)));
    } catch (const std::exception& e) {
        if (report) {
            _globals.logger().logE(QStringLiteral("WatchHistoryManager: Error loading history: ") +
                                   QString::fromUtf8(e.what()));
        }
        parsed.unreadable = true;
        return parsed;
    }
    // An element that cannot be read is left out; the rest of the history stays.
    for (std::size_t i = 0; i < list.size(); ++i) {
        try {
            parsed.items.push_back(WatchHistoryItem::fromJson(list[i]));
        } catch (const std::exception& e) {
            parsed.unreadable = true;
            if (report) {
                _globals.logger().logW(QStringLiteral("WatchHistoryManager: Skipped unreadable item %1: ").arg(i) +
                                       QString::fromUtf8(e.what()));
            }
        }
    }
    return parsed;
}

// Reads the store once. Later calls return at once, so what other windows save reaches this list
// only through save(). The flag is set after load(), so a load that throws can be tried again.
void WatchHistoryManager::initialize()
{
    if (_isLoaded)
        return;
    load();
    _isLoaded = true;
}

void WatchHistoryManager::load()
{
    const std::optional<glaze::Value> stored = _globals.prefs().get(kHistoryKey);
    if (!stored) {
        _globals.logger().logI(QStringLiteral("WatchHistoryManager: No saved history found"));
        _items.clear();
        return;
    }
    // A stored value that is not text counts as an empty history here. It stays in the store until
    // save() copies it aside.
    _items = stored->isString() ? parse(stored->string(), true).items : std::vector<WatchHistoryItemPtr>{};
    _globals.logger().logI(QStringLiteral("WatchHistoryManager: Loaded %1 items").arg(_items.size()));
}

// Merges, writes, and then adopts the merged list, so items saved by another window appear in this
// one too. The merge only adds or replaces: an item taken out of _items alone would come back from
// the store here.
void WatchHistoryManager::save()
{
    // Another window may have saved since this one loaded: start from what the store holds now and lay this
    // window's items over it, keeping per item the later report.
    const std::map<QString, glaze::Value> now = _globals.prefs().store().snapshot();
    const auto storedIt = now.find(kHistoryKey);
    std::vector<WatchHistoryItemPtr> merged;
    if (storedIt != now.end()) {
        const bool isText = storedIt->second.isString();
        const Parsed stored = isText ? parse(storedIt->second.string(), false) : Parsed{{}, true};
        // The write below would lose whatever could not be read, so the original value is first
        // copied to a key ending in the clock's milliseconds, such as
        // "korv_watch_history.bad-1700000000000". The elements that could be read still take part
        // in the merge.
        if (stored.unreadable) {
            const QString aside = kHistoryKey + QStringLiteral(".bad-%1").arg(_globals.clock().nowMs());
            _globals.prefs().set(aside, storedIt->second);
            _globals.logger().logW(QStringLiteral("WatchHistoryManager: Kept the unreadable stored history as ") +
                                   aside);
        }
        merged = stored.items;
    }
    // Maps each merge key to a position in merged. If the store holds the same key twice, the
    // later position wins and the earlier item stays as it is.
    QHash<QString, std::size_t> index;
    for (std::size_t i = 0; i < merged.size(); ++i)
        index.insert(mergeKey(*merged[i]), i);
    for (const WatchHistoryItemPtr& item : _items) {
        const QString key = mergeKey(*item);
        const auto it = index.constFind(key);
        if (it == index.cend()) {
            // The index must be taken before the push: with three items in merged, the new one
            // gets position 3.
            index.insert(key, merged.size());
            merged.push_back(item);
        } else if (item->lastWatchedTimestamp >= merged[*it]->lastWatchedTimestamp) {
            // Equal timestamps let this window's copy win. An item at 4000 against a stored one at
            // 5000 is left out, and the stored one stays.
            merged[*it] = item;
        }
    }
    Json list = Json::array();
    for (const WatchHistoryItemPtr& item : merged)
        list.push_back(item->toJson());
    _globals.prefs().setString(kHistoryKey, qs(list.dump()));
    _items = std::move(merged);
    _globals.logger().logI(QStringLiteral("WatchHistoryManager: Saved %1 items").arg(_items.size()));
    // Cleared last, so a write that throws leaves the changes pending for the next attempt.
    _hasPendingChanges = false;
}

// After a checkpoint the stored list lags behind the one in memory; this writes the full list to
// catch up, and does nothing when no checkpoint is outstanding.
void WatchHistoryManager::flushPendingChanges()
{
    if (!_hasPendingChanges)
        return;
    _globals.logger().logI(QStringLiteral("WatchHistoryManager: Flushing pending changes to full history"));
    save();
}

// Another item than at the last checkpoint always passes. For the same item the position must have
// moved by at least kCheckpointStepMs in either direction, so a seek backwards counts as well.
bool WatchHistoryManager::shouldSaveProgress(const QString& key, qint64 progressMs) const
{
    if (_lastProgressKey != key)
        return true;
    return std::abs(progressMs - _lastProgressMs) >= kCheckpointStepMs;
}

// Writes only the small record, not the list, and remembers key and position as the base from
// which shouldSaveProgress() measures the next step.
void WatchHistoryManager::saveCurrentProgress(const QString& key, qint64 progressMs)
{
    Json record = Json::object();
    record["itemKey"] = utf8(key);
    record["progressMs"] = progressMs;
    record["timestamp"] = _globals.clock().nowMs();
    _globals.prefs().setString(kProgressKey, qs(record.dump()));
    _lastProgressKey = key;
    _lastProgressMs = progressMs;
}

// Decides how much to write. A significant change, or an earlier checkpoint still pending, writes
// the full list. Otherwise a large enough step writes the small record and marks the list as
// pending, and a smaller step stays in memory. So the update after a checkpoint saves in full
// whatever its step, which clears the mark; the one after that is measured against the last
// checkpoint again.
void WatchHistoryManager::saveOrCheckpoint(bool significant, const QString& key, std::optional<qint64> progressMs)
{
    if (significant || _hasPendingChanges) {
        save();
    } else if (progressMs && shouldSaveProgress(key, *progressMs)) {
        saveCurrentProgress(key, *progressMs);
        _hasPendingChanges = true;
    }
}

// Looks for the movie by IMDb id first, then by title and provider when no id was given or none
// matched. The item found is replaced by a new object rather than edited, so pointers handed out
// earlier keep the old values. Fields absent from the update keep their old values, while title,
// provider and timestamp are always set anew.
void WatchHistoryManager::updateMovieHistory(const QString& providerName, const QString& title,
                                             std::optional<qint64> year, const MovieHistoryUpdate& update)
{
    auto isMovie = [](const WatchHistoryItemPtr& item) {
        return dynamic_cast<MovieWatchHistoryItem*>(item.get()) != nullptr;
    };
    auto found = _items.end();
    if (update.imdbId) {
        // The provider plays no part in this search: a movie found by its id takes over the title
        // and provider passed in.
        found = std::find_if(_items.begin(), _items.end(), [&](const WatchHistoryItemPtr& item) {
            return isMovie(item) && item->matchesId(update.imdbId);
        });
    }
    if (found == _items.end()) {
        found = std::find_if(_items.begin(), _items.end(), [&](const WatchHistoryItemPtr& item) {
            return isMovie(item) && item->matchesTitleAndProvider(title, providerName);
        });
    }
    const qint64 now = _globals.clock().nowMs();
    const QString key = itemKey(providerName, title);
    if (found == _items.end()) {
        // A movie not seen before goes straight into a full save, without the checkpoint throttle.
        _items.push_back(std::make_shared<MovieWatchHistoryItem>(title, update.imdbId, std::nullopt, providerName, now,
                                                                 update.watched.value_or(false),
                                                                 update.progressMs.value_or(0), update.movieId, year));
        save();
        return;
    }
    // The cast relies on both searches accepting movies only. old refers into the object that the
    // assignment below may release, so significant has to be worked out first and old must not be
    // read afterwards.
    const auto& old = static_cast<const MovieWatchHistoryItem&>(**found);
    // Only a value that was given and differs counts. Plain progress reports, which leave these
    // fields out or repeat them, therefore go through the checkpoint path.
    const bool significant = (update.watched && *update.watched != old.watched) ||
                             (update.movieId && update.movieId != old.movieId) || (year && year != old.year);
    *found = std::make_shared<MovieWatchHistoryItem>(
        title, update.imdbId ? update.imdbId : old.imdbId, old.tmdbId, providerName, now,
        update.watched.value_or(old.watched), update.progressMs.value_or(old.progressMs),
        update.movieId ? update.movieId : old.movieId, year ? year : old.year);
    saveOrCheckpoint(significant, key, update.progressMs);
}

// Works like updateMovieHistory(), but title, progress and watched flag are taken as given: an
// absent episodeTitle replaces a stored one, and the item's title falls back to the season and
// episode code. Only an absent episodeId keeps the old value. The series ids are carried over from
// the old item.
void WatchHistoryManager::updateEpisodeHistory(const QString& providerName, const QString& seriesTitle,
                                               qint64 seasonNumber, qint64 episodeNumber,
                                               const std::optional<QString>& episodeTitle, qint64 progressMs,
                                               bool watched, std::optional<qint64> episodeId)
{
    const auto found = std::find_if(_items.begin(), _items.end(), [&](const WatchHistoryItemPtr& item) {
        const auto* episode = dynamic_cast<const EpisodeWatchHistoryItem*>(item.get());
        return episode && episode->matchesEpisode(seasonNumber, episodeNumber, seriesTitle) &&
               episode->providerName == providerName;
    });
    const qint64 now = _globals.clock().nowMs();
    const QString key = itemKey(providerName, seriesTitle, seasonNumber, episodeNumber);
    if (found == _items.end()) {
        _items.push_back(std::make_shared<EpisodeWatchHistoryItem>(seriesTitle, std::nullopt, std::nullopt,
                                                                   seasonNumber, episodeNumber, episodeTitle, episodeId,
                                                                   providerName, now, watched, progressMs));
        save();
        return;
    }
    // As for movies, old is valid only until the item is replaced, so the comparison comes before
    // the assignment.
    const auto& old = static_cast<const EpisodeWatchHistoryItem&>(**found);
    const bool significant =
        watched != old.watched || (episodeId && episodeId != old.episodeId) || episodeTitle != old.episodeTitle;
    *found = std::make_shared<EpisodeWatchHistoryItem>(
        seriesTitle, old.seriesImdbId, old.seriesTmdbId, seasonNumber, episodeNumber, episodeTitle,
        episodeId ? episodeId : old.episodeId, providerName, now, watched, progressMs);
    saveOrCheckpoint(significant, key, progressMs);
}

std::shared_ptr<MovieWatchHistoryItem> WatchHistoryManager::getMovieHistory(const QString& providerName,
                                                                            const QString& title) const
{
    for (const WatchHistoryItemPtr& item : _items) {
        auto movie = std::dynamic_pointer_cast<MovieWatchHistoryItem>(item);
        if (movie && movie->matchesTitleAndProvider(title, providerName)) {
            // The first match decides: if its title is empty the answer is nullptr, and the search
            // does not go on.
            return movie->title.isEmpty() ? nullptr : movie;
        }
    }
    return nullptr;
}

// Returns the episodes in list order, not by season, and shares the stored objects instead of
// copying them. No match gives an empty vector.
std::vector<std::shared_ptr<EpisodeWatchHistoryItem>> WatchHistoryManager::getSeriesHistory(
    const QString& providerName, const QString& seriesTitle) const
{
    std::vector<std::shared_ptr<EpisodeWatchHistoryItem>> episodes;
    const QString wanted = seriesTitle.toLower();
    for (const WatchHistoryItemPtr& item : _items) {
        auto episode = std::dynamic_pointer_cast<EpisodeWatchHistoryItem>(item);
        if (episode && episode->seriesTitle.toLower() == wanted && episode->providerName == providerName) {
            episodes.push_back(std::move(episode));
        }
    }
    return episodes;
}

// Picks in three passes over the episodes in season and episode order: the first one not started,
// then the first one begun but not watched, then the last one. With episode 1 watched, episode 2
// stopped at 90000 ms and episode 3 untouched, the result is episode 3.
std::shared_ptr<EpisodeWatchHistoryItem> WatchHistoryManager::getLatestUnwatchedEpisode(
    const QString& providerName, const QString& seriesTitle) const
{
    auto episodes = getSeriesHistory(providerName, seriesTitle);
    if (episodes.empty())
        return nullptr;
    // Pairs compare the season first, so season 1 episode 10 comes before season 2 episode 1.
    // Entries with equal numbers keep their list order.
    std::stable_sort(episodes.begin(), episodes.end(), [](const auto& a, const auto& b) {
        return std::pair(a->seasonNumber, a->episodeNumber) < std::pair(b->seasonNumber, b->episodeNumber);
    });
    for (const auto& e : episodes) {
        if (!e->watched && e->progressMs == 0)
            return e;
    }
    for (const auto& e : episodes) {
        if (!e->watched && e->progressMs > 0)
            return e;
    }
    // With every episode watched this returns a watched one, so callers that need an unwatched
    // episode must check the flag.
    return episodes.back();
}

// Fills the channel history from the preferences only while the one in memory is empty, so a
// reload never replaces newer entries. Errors while parsing are logged and do not reach the
// caller.
void loadAndSaveTVChannelHistory(Globals& globals)
{
    const Logger& log = globals.logger();
    if (!globals.channelHistory.empty()) {
        log.logI(QStringLiteral("loadAndSaveTVChannelHistory: %1 items already in memory")
                     .arg(globals.channelHistory.size()));
        return;
    }
    const QString text = globals.prefs().getString(QStringLiteral("channel_history_full"));
    if (text.isEmpty()) {
        log.logI(QStringLiteral("loadAndSaveTVChannelHistory: No channel history found in preferences"));
        return;
    }
    try {
        const Json list = Json::parse(utf8(text));
        if (!list.is_array())
            throw FormatError("Expected JSON list, got " + utf8(jsonKindName(list)));
        if (list.empty()) {
            log.logI(QStringLiteral("loadAndSaveTVChannelHistory: Channel history in preferences was empty"));
            return;
        }
        // Built in a local list first: one element that throws ends the loading and leaves
        // globals.channelHistory as it was, whereas the watch history's parse() skips just the bad
        // element.
        std::vector<XChannelHistory> history;
        for (const Json& element : list)
            history.push_back(XChannelHistory::fromJson(element));
        globals.channelHistory = std::move(history);
        log.logI(QStringLiteral("loadAndSaveTVChannelHistory: Reloaded %1 channel history items from preferences")
                     .arg(globals.channelHistory.size()));
    } catch (const std::exception& e) {
        log.logE(QStringLiteral("loadAndSaveTVChannelHistory: Error loading channel history: ") +
                 QString::fromUtf8(e.what()));
    }
}

}  // namespace korvid
