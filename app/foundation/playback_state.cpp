/*
 * Moves the playback record between its own fields, the preferences and the window's Globals. The
 * preferences hold it twice: as one JSON text under kJsonKey and, for most fields, as single
 * values. captureFromGlobals followed by saveToPrefs stores a session; loadFromPrefs reads the
 * JSON, or the single values if that fails, and then calls syncToGlobals. Small changes such as
 * the position write their single value and patch the stored JSON, so the two copies must be kept
 * in step. For a Plex record the token is removed from addresses and headers before storing.
 */
#include "app/foundation/playback_state.h"

#include "app/foundation/globals.h"
#include "app/foundation/util/strings.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"

#include <QUrl>
#include <QUrlQuery>

#include <exception>

namespace korvid {

namespace {

const QString kCurrentUrl = QStringLiteral("current_url");
const QString kCurrentProviderName = QStringLiteral("current_provider_name");
const QString kCurrentCategoryIndex = QStringLiteral("current_category_index");
const QString kCurrentCategoryName = QStringLiteral("current_category_name");
const QString kCurrentStreamId = QStringLiteral("current_stream_id");
const QString kCurrentLiveStream = QStringLiteral("current_live_stream");
const QString kCurrentProgress = QStringLiteral("current_progress");
const QString kLastListType = QStringLiteral("last_list_type");
const QString kLastSeriesId = QStringLiteral("last_series_id");
const QString kLastVodStreamId = QStringLiteral("last_vod_stream_id");
const QString kLastSeasonNum = QStringLiteral("last_series_season_num");
const QString kLastEpisodeNum = QStringLiteral("last_series_episode_num");
const QString kTopListIndex = QStringLiteral("top_list_index");
const QString kCategoryListIndex = QStringLiteral("category_list_index");
const QString kChannelListIndex = QStringLiteral("channel_list_index");
const QString kWasPlaying = QStringLiteral("was_playing");
const QString kStreamName = QStringLiteral("stream_name");
const QString kStreamIcon = QStringLiteral("stream_icon");
const QString kSeriesName = QStringLiteral("series_name");
const QString kSeriesYear = QStringLiteral("series_year");
const QString kPlexTokenName = QStringLiteral("X-Plex-Token");

// A present, non-null member of the JSON text, or null.
const Json* member(const Json& json, const char* key)
{
    const auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

// A missing or null member gives an empty text, but one of another type throws. The throw gives up
// the whole JSON record, and loadFromPrefs then falls back to the single values.
QString jsonText(const Json& json, const char* key)
{
    const Json* v = member(json, key);
    if (!v)
        return {};
    if (!v->is_string())
        throw TypeError(std::string(key) + " is not a String but " + utf8(jsonKindName(*v)));
    return qs(v->get<std::string>());
}

qint64 jsonInt(const Json& json, const char* key, qint64 fallback)
{
    const Json* v = member(json, key);
    if (!v)
        return fallback;
    if (!v->is_number_integer())
        throw TypeError(std::string(key) + " is not an int but " + utf8(jsonKindName(*v)));
    return v->get<qint64>();
}

bool jsonBool(const Json& json, const char* key, bool fallback)
{
    const Json* v = member(json, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        throw TypeError(std::string(key) + " is not a bool but " + utf8(jsonKindName(*v)));
    return v->get<bool>();
}

// Reads the single-value keys with their own types; a value of another type gives the default and a log line, so
// one odd key does not cost the rest of the record.
class SingleValueReader {
public:
    explicit SingleValueReader(Globals& globals) : _globals(globals) {}

    QString text(const QString& key) const
    {
        const std::optional<glaze::Value> v = read(key, glaze::Value::Type::String);
        return v ? v->string() : QString();
    }
    qint64 integer(const QString& key, qint64 fallback) const
    {
        const std::optional<glaze::Value> v = read(key, glaze::Value::Type::Int);
        return v ? v->toInt() : fallback;
    }
    bool flag(const QString& key, bool fallback) const
    {
        const std::optional<glaze::Value> v = read(key, glaze::Value::Type::Bool);
        return v ? v->toBool() : fallback;
    }
    QString seriesId(const QString& key) const
    {
        const std::optional<glaze::Value> v = _globals.prefs().get(key);
        // A series id may be stored as an integer or as text. Other types go through text, which
        // logs the mismatch and hands the sanitiser an empty text.
        if (v && v->isInt())
            return Globals::sanitizeSeriesId(Json(v->toInt()));
        return Globals::sanitizeSeriesId(Json(utf8(text(key))));
    }

private:
    std::optional<glaze::Value> read(const QString& key, glaze::Value::Type type) const
    {
        std::optional<glaze::Value> v = _globals.prefs().get(key);
        if (!v || v->isNull())
            return std::nullopt;
        if (v->type() != type) {
            _globals.logger().logW(QStringLiteral("PlaybackState: \"") + key +
                                   QStringLiteral("\" holds a value of another type; using its default"));
            return std::nullopt;
        }
        return v;
    }

    Globals& _globals;
};

std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Numbers count from 1, so both the stored -1 for none and a 0 become an empty optional.
std::optional<qint64> episodeNumber(qint64 number)
{
    return number >= 1 ? std::optional<qint64>(number) : std::nullopt;
}

}  // namespace

const QString PlaybackState::kJsonKey = QStringLiteral("playback_state");

const QStringList& PlaybackState::singleValueKeys()
{
    // clear walks this list. A key that saveToPrefs writes but that is missing here would survive
    // clear and come back through loadFromIndividualPrefs.
    static const QStringList keys = {
        kCurrentUrl,        kCurrentProviderName, kCurrentCategoryIndex, kCurrentCategoryName, kCurrentStreamId,
        kCurrentLiveStream, kCurrentProgress,     kLastListType,         kLastSeriesId,        kLastVodStreamId,
        kLastSeasonNum,     kLastEpisodeNum,      kTopListIndex,         kCategoryListIndex,   kChannelListIndex,
        kWasPlaying,        kStreamName,          kStreamIcon,           kSeriesName,          kSeriesYear};
    return keys;
}

// The live flag wins over everything else. A record that is not live still needs a movie or series
// list type or a VOD id, so "not live" alone does not make it VOD: with no list type and an empty
// vodStreamId the result is false.
bool PlaybackState::isVod() const
{
    if (isLiveStream)
        return false;
    return listType == ListType::Movies || listType == ListType::Series || !vodStreamId.isEmpty();
}

// Takes the first name available: the record's own, then the current stream's, then one cut from
// the address, and a fixed text when there is no address.
QString PlaybackState::displayName(const Globals& globals) const
{
    if (!streamName.isEmpty())
        return streamName;
    if (globals.currentStream && !globals.currentStream->name.isEmpty())
        return globals.currentStream->name;
    if (!url.isEmpty()) {
        // lastIndexOf gives -1 without a slash, so the segment is then the whole address. The cut
        // is at the first dot: ".../123.mkv" gives "123" and ".../a.b.mkv" gives "a".
        const QString segment = url.mid(url.lastIndexOf(u'/') + 1);
        const qsizetype dot = segment.indexOf(u'.');
        return dot < 0 ? segment : segment.left(dot);
    }
    return isVod() ? QStringLiteral("VOD Content") : QStringLiteral("Live Stream");
}

Json PlaybackState::toJson() const
{
    Json headers = Json::object();
    for (const auto& [name, value] : playbackHeaderOverrides)
        headers[utf8(name)] = utf8(value);
    Json j = Json::object();
    j["url"] = utf8(url);
    j["positionMs"] = positionMs;
    j["isLiveStream"] = isLiveStream;
    j["providerName"] = utf8(providerName);
    j["categoryIndex"] = utf8(categoryIndex);
    j["categoryName"] = utf8(categoryName);
    j["streamId"] = streamId;
    j["seriesId"] = utf8(Globals::sanitizeSeriesId(Json(utf8(seriesId))));
    j["vodStreamId"] = utf8(vodStreamId);
    j["lastUpdateTime"] = lastUpdateTime;
    j["streamName"] = utf8(streamName);
    j["streamIcon"] = utf8(streamIcon);
    j["upstreamUrl"] = utf8(upstreamUrl);
    j["requireLocalProxy"] = requireLocalProxy;
    j["requireAuthHeaders"] = requireAuthHeaders;
    j["playbackHeaderOverrides"] = std::move(headers);
    j["listType"] = utf8(listTypeText(listType));
    j["seriesSeasonNum"] = seriesSeasonNum;
    j["seriesEpisodeNum"] = seriesEpisodeNum;
    j["topListIndex"] = topListIndex;
    j["categoryListIndex"] = categoryListIndex;
    j["channelListIndex"] = channelListIndex;
    j["wasPlaying"] = wasPlaying;
    j["seriesName"] = utf8(seriesName);
    j["seriesYear"] = utf8(seriesYear);
    // Overwrites the plain values set above, so this block has to stay after them. The token is
    // erased from j because headers has been moved from. isPlex is written just for Plex records;
    // readJson takes a missing one as false.
    if (isPlex) {
        j["url"] = utf8(storedUrl());
        j["upstreamUrl"] = utf8(withoutPlexToken(upstreamUrl));
        j["playbackHeaderOverrides"].erase(utf8(kPlexTokenName));
        j["isPlex"] = true;
    }
    return j;
}

QString withoutPlexToken(const QString& address)
{
    QUrl parsed(address);
    QUrlQuery query(parsed);
    // An address that does not parse or has no token comes back exactly as given; otherwise it is
    // encoded anew. "/a?X-Plex-Token=t&b=1" gives "/a?b=1".
    if (!parsed.isValid() || !query.hasQueryItem(kPlexTokenName))
        return address;
    query.removeAllQueryItems(kPlexTokenName);
    parsed.setQuery(query);
    return parsed.toString(QUrl::FullyEncoded);
}

QString PlaybackState::storedUrl() const
{
    return isPlex ? withoutPlexToken(url) : url;
}

QString PlaybackState::summary() const
{
    // The text starts with a space because callers append it straight to a log prefix. The
    // two-text arg call fills both places at once, so a "%2" within a stream name is not taken as
    // a place to fill.
    return QStringLiteral(" position=%1ms, live=%2, name=%3")
        .arg(positionMs)
        .arg(util::boolText(isLiveStream), streamName);
}

void PlaybackState::saveToPrefs(Globals& globals)
{
    // Set before toJson runs, so that the JSON carries the time of this save.
    lastUpdateTime = globals.clock().nowMs();
    glaze::Preferences& prefs = globals.prefs();
    const QString sanitisedSeriesId = Globals::sanitizeSeriesId(Json(utf8(seriesId)));
    // The JSON is the fuller copy: the upstream address, the proxy and header fields, the update
    // time and isPlex have no single value of their own and are lost to a load that falls back.
    prefs.setString(kJsonKey, qs(toJson().dump()));
    prefs.setString(kCurrentUrl, storedUrl());
    prefs.setString(kCurrentProviderName, providerName);
    prefs.setString(kCurrentCategoryIndex, categoryIndex);
    prefs.setString(kCurrentCategoryName, categoryName);
    prefs.setInt(kCurrentStreamId, streamId);
    prefs.setBool(kCurrentLiveStream, isLiveStream);
    prefs.setInt(kCurrentProgress, positionMs);
    prefs.setString(kLastListType, listTypeText(listType));
    prefs.setString(kLastSeriesId, sanitisedSeriesId);
    prefs.setString(kLastVodStreamId, vodStreamId);
    prefs.setInt(kLastSeasonNum, seriesSeasonNum);
    prefs.setInt(kLastEpisodeNum, seriesEpisodeNum);
    prefs.setInt(kTopListIndex, topListIndex);
    prefs.setInt(kCategoryListIndex, categoryListIndex);
    prefs.setInt(kChannelListIndex, channelListIndex);
    prefs.setBool(kWasPlaying, wasPlaying);
    prefs.setString(kStreamName, streamName);
    prefs.setString(kStreamIcon, streamIcon);
    prefs.setString(kSeriesName, seriesName);
    prefs.setString(kSeriesYear, seriesYear);
    globals.logger().logI(QStringLiteral("PlaybackState: Saved complete state -") + summary());
}

void PlaybackState::readJson(const Json& j)
{
    if (!j.is_object())
        throw TypeError("playback_state is not a Map but " + utf8(jsonKindName(j)));
    // Reading into a copy makes the load all or nothing: if a member throws, *this keeps its old
    // values and the single values can take over. Members that are not read below keep what they
    // had.
    PlaybackState r = *this;
    r.url = jsonText(j, "url");
    r.positionMs = jsonInt(j, "positionMs", 0);
    // A missing flag means live, and -1 stands for no id or number; loadFromIndividualPrefs uses
    // the same defaults, so keep the two in step.
    r.isLiveStream = jsonBool(j, "isLiveStream", true);
    r.providerName = jsonText(j, "providerName");
    r.categoryIndex = jsonText(j, "categoryIndex");
    r.categoryName = jsonText(j, "categoryName");
    r.streamId = jsonInt(j, "streamId", -1);
    // Unlike the other text members, the series id may also be an integer. A missing or null one
    // passes this check and reaches the sanitiser as null.
    if (const Json* id = member(j, "seriesId"); id && !id->is_string() && !id->is_number_integer()) {
        throw TypeError("seriesId is not a String but " + utf8(jsonKindName(*id)));
    }
    r.seriesId = Globals::sanitizeSeriesId(j.value("seriesId", Json()));
    r.vodStreamId = jsonText(j, "vodStreamId");
    r.lastUpdateTime = jsonInt(j, "lastUpdateTime", 0);
    r.streamName = jsonText(j, "streamName");
    r.streamIcon = jsonText(j, "streamIcon");
    // The proxy and header fields are restored too: playback control copies them into the globals after loading.
    r.upstreamUrl = jsonText(j, "upstreamUrl");
    r.requireLocalProxy = jsonBool(j, "requireLocalProxy", false);
    r.requireAuthHeaders = jsonBool(j, "requireAuthHeaders", false);
    // r began as a copy of the old record, so without this reset its headers would mix with the
    // loaded ones.
    r.playbackHeaderOverrides = {};
    if (const Json* headers = member(j, "playbackHeaderOverrides")) {
        if (!headers->is_object())
            throw TypeError("playbackHeaderOverrides is not a Map");
        for (auto it = headers->begin(); it != headers->end(); ++it) {
            if (!it.value().is_string())
                throw TypeError("playbackHeaderOverrides holds a value that is not a String");
            r.playbackHeaderOverrides.insertOrAssign(qs(it.key()), qs(it.value().get<std::string>()));
        }
    }
    // An unknown text gives no list type instead of rejecting the record, while a value that is
    // not text still throws.
    r.listType = listTypeFromText(jsonText(j, "listType"));
    r.seriesSeasonNum = jsonInt(j, "seriesSeasonNum", -1);
    r.seriesEpisodeNum = jsonInt(j, "seriesEpisodeNum", -1);
    r.topListIndex = jsonInt(j, "topListIndex", 0);
    r.categoryListIndex = jsonInt(j, "categoryListIndex", 0);
    r.channelListIndex = jsonInt(j, "channelListIndex", 0);
    r.wasPlaying = jsonBool(j, "wasPlaying", false);
    r.seriesName = jsonText(j, "seriesName");
    r.seriesYear = jsonText(j, "seriesYear");
    r.isPlex = jsonBool(j, "isPlex", false);
    *this = std::move(r);
}

void PlaybackState::loadFromPrefs(Globals& globals)
{
    const QString stored = globals.prefs().getString(kJsonKey);
    bool loaded = false;
    if (!stored.isEmpty()) {
        try {
            readJson(Json::parse(utf8(stored)));
            loaded = true;
            globals.logger().logI(QStringLiteral("PlaybackState: Loaded from JSON:") + summary());
        } catch (const std::exception& e) {
            globals.logger().logW(QStringLiteral("PlaybackState: Error loading from JSON: ") +
                                  QString::fromUtf8(e.what()));
        }
    }
    if (!loaded)
        loadFromIndividualPrefs(globals);
    // Runs whichever way the record was read. With nothing stored at all, the Globals receive the
    // defaults, such as an empty address and stream id -1.
    syncToGlobals(globals);
}

// Assigns straight to the members, since SingleValueReader replaces a value of the wrong type by
// its default instead of throwing. Fields without a single value, such as the headers and isPlex,
// keep whatever the object held before.
void PlaybackState::loadFromIndividualPrefs(Globals& globals)
{
    const SingleValueReader r(globals);
    url = r.text(kCurrentUrl);
    providerName = r.text(kCurrentProviderName);
    categoryIndex = r.text(kCurrentCategoryIndex);
    categoryName = r.text(kCurrentCategoryName);
    streamId = r.integer(kCurrentStreamId, -1);
    isLiveStream = r.flag(kCurrentLiveStream, true);
    positionMs = r.integer(kCurrentProgress, 0);
    listType = listTypeFromText(r.text(kLastListType));
    seriesId = r.seriesId(kLastSeriesId);
    vodStreamId = r.text(kLastVodStreamId);
    seriesSeasonNum = r.integer(kLastSeasonNum, -1);
    seriesEpisodeNum = r.integer(kLastEpisodeNum, -1);
    topListIndex = r.integer(kTopListIndex, 0);
    categoryListIndex = r.integer(kCategoryListIndex, 0);
    channelListIndex = r.integer(kChannelListIndex, 0);
    wasPlaying = r.flag(kWasPlaying, false);
    streamName = r.text(kStreamName);
    streamIcon = r.text(kStreamIcon);
    seriesName = r.text(kSeriesName);
    seriesYear = r.text(kSeriesYear);
    globals.logger().logI(QStringLiteral("PlaybackState: Loaded from individual prefs:") + summary());
}

// Pushes the record into the Globals and, for stored content that is not live, makes sure that
// currentStream describes it. The upstream address and the proxy and header fields are not written
// here.
void PlaybackState::syncToGlobals(Globals& g) const
{
    const bool vod = isVod();
    g.currentUrl = url;
    g.currentProviderName = providerName;
    g.currentCategoryIndex = categoryIndex;
    g.currentCategoryName = categoryName;
    g.currentStreamId = streamId;
    g.currentLiveStream = isLiveStream;
    g.initialSeekPositionMs = vod ? positionMs : 0;
    g.lastListType = listType;
    g.lastSeriesId = seriesId;
    g.currentSeriesId = nonEmpty(seriesId);
    g.lastVodStreamId = vodStreamId;
    g.lastSeriesSeasonNum = g.currentSeasonNum = episodeNumber(seriesSeasonNum);
    g.lastSeriesEpisodeNum = g.currentEpisodeNum = episodeNumber(seriesEpisodeNum);
    g.lastSeriesName = g.lastWatchedSeriesName = nonEmpty(seriesName);
    g.lastSeriesYear = nonEmpty(seriesYear);
    g.lastWatchedVodName = vod ? nonEmpty(streamName) : std::nullopt;

    // A stream can be rebuilt only with something to identify it: a positive streamId or a VOD id.
    // The default -1 does not count.
    if (!isLiveStream && (streamId > 0 || !vodStreamId.isEmpty())) {
        const std::optional<XStream>& current = g.currentStream;
        // Empty saved fields are not compared, so they do not force a rebuild that would throw
        // away a fuller current stream. With a saved VOD id "42", a current stream "42" with
        // matching series and name stays, while a current "7" is replaced.
        const bool rebuild = !current || (!vodStreamId.isEmpty() && vodStreamId != current->streamId) ||
                             (!seriesId.isEmpty() && seriesId != current->seriesId) ||
                             (!streamName.isEmpty() && streamName != current->name);
        if (rebuild) {
            g.logger().logI(QStringLiteral("PlaybackState: Creating/Updating XStream from saved metadata. Stream: ") +
                            streamName + QStringLiteral(", Series: ") + seriesName + QStringLiteral(" (") + seriesYear +
                            QStringLiteral("), VOD ID: ") + vodStreamId);
            XStream stream;
            stream.name = !streamName.isEmpty()   ? streamName
                          : !seriesName.isEmpty() ? seriesName
                                                  : QStringLiteral("Unknown Title");
            // The VOD id wins over the number: "42" with streamId 512 gives "42", and an empty VOD
            // id gives "512".
            stream.streamId = !vodStreamId.isEmpty() ? vodStreamId : QString::number(streamId);
            stream.streamIcon = streamIcon;
            stream.categoryId = categoryIndex;
            // Anything but Series, including no list type, becomes a movie.
            stream.streamType = listType == ListType::Series ? QStringLiteral("series") : QStringLiteral("movie");
            stream.seriesId = seriesId;
            stream.seriesName = seriesName;
            stream.seriesYear = seriesYear;
            g.currentStream = std::move(stream);
            g.logger().logI(QStringLiteral("PlaybackState: XStream created/updated successfully for ") +
                            g.currentStream->name);
        }
    }
    g.logger().logI(QStringLiteral("PlaybackState: Synchronized state to global variables. Stream name: ") +
                    (g.currentStream ? g.currentStream->name : QString()) + QStringLiteral(", Series: ") +
                    (g.currentStream ? g.currentStream->seriesName : QString()));
}

// Fills the record from the Globals in memory; nothing is stored until saveToPrefs. It is close to
// the reverse of syncToGlobals, but takes fallbacks where the Globals hold no value.
void PlaybackState::captureFromGlobals(Globals& g)
{
    url = g.currentUrl;
    providerName = g.currentProviderName;
    categoryIndex = g.currentCategoryIndex;
    categoryName = g.currentCategoryName.value_or(QString());
    streamId = g.currentStreamId;
    isLiveStream = g.currentLiveStream;
    // A seek position of 0 leaves positionMs alone, so a capture without one does not wipe the
    // recorded progress.
    if (isVod() && g.initialSeekPositionMs > 0)
        positionMs = g.initialSeekPositionMs;
    listType = g.lastListType;
    // The current series wins, then the last one; each must pass isValidSeriesId, otherwise the id
    // is left empty.
    seriesId = Globals::isValidSeriesId(g.currentSeriesId) ? *g.currentSeriesId
               : Globals::isValidSeriesId(g.lastSeriesId)  ? g.lastSeriesId
                                                           : QString();
    vodStreamId = g.lastVodStreamId.value_or(QString());
    // Current, then last, then -1, which syncToGlobals turns back into an empty optional.
    seriesSeasonNum = g.currentSeasonNum.value_or(g.lastSeriesSeasonNum.value_or(-1));
    seriesEpisodeNum = g.currentEpisodeNum.value_or(g.lastSeriesEpisodeNum.value_or(-1));
    seriesName = g.lastWatchedSeriesName.value_or(g.lastSeriesName.value_or(QString()));
    seriesYear = g.lastSeriesYear.value_or(QString());
    if (g.currentStream) {
        streamName = g.currentStream->name;
        streamIcon = g.currentStream->streamIcon;
        g.logger().logI(QStringLiteral("PlaybackState: Captured stream metadata - Name: ") + streamName +
                        QStringLiteral(", Icon: ") + streamIcon);
    }
    // Has to follow the block above, since for movies the last watched title replaces the stream's
    // name.
    if (listType == ListType::Movies && g.lastWatchedVodName && !g.lastWatchedVodName->isEmpty()) {
        streamName = *g.lastWatchedVodName;
    }
    upstreamUrl = g.currentUpstreamUrl;
    requireLocalProxy = false;
    requireAuthHeaders = g.currentRequireAuthHeaders;
    playbackHeaderOverrides = g.currentPlaybackHeaderOverrides;
    wasPlaying = g.playerIsPlaying ? g.playerIsPlaying() : false;
    g.logger().logI(QStringLiteral("PlaybackState: Captured state from global variables"));
}

void PlaybackState::clear(Globals& globals)
{
    *this = PlaybackState();
    // Both copies have to go: with just the JSON removed, the next loadFromPrefs would bring the
    // record back from the single values. The Globals keep their values.
    globals.prefs().remove(kJsonKey);
    for (const QString& key : singleValueKeys())
        globals.prefs().remove(key);
    globals.logger().logI(QStringLiteral("PlaybackState: Cleared playback state"));
}

void PlaybackState::patchStoredJson(Globals& globals, const Json& patch, const QString& failureLog) const
{
    const QString stored = globals.prefs().getString(kJsonKey);
    // With no JSON stored none is created: a text holding just the patch would be preferred by
    // loadFromPrefs and hide the fuller single values behind defaults.
    if (stored.isEmpty())
        return;
    try {
        Json j = Json::parse(utf8(stored));
        // Without this check a stored null would quietly turn into an object at the first
        // assignment and become such a partial record.
        if (!j.is_object())
            throw TypeError("playback_state is not a Map but " + utf8(jsonKindName(j)));
        for (auto it = patch.begin(); it != patch.end(); ++it)
            j[it.key()] = it.value();
        // Written only after the whole patch is applied, so a failure before it leaves the stored
        // text as it was.
        globals.prefs().setString(kJsonKey, qs(j.dump()));
    } catch (const std::exception& e) {
        globals.logger().logW(failureLog + QString::fromUtf8(e.what()));
    }
}

void PlaybackState::updatePosition(Globals& globals, qint64 position)
{
    // Zero, negative and unchanged positions return before anything is written, so a reported 0
    // does not erase the progress.
    if (position <= 0 || position == positionMs)
        return;
    positionMs = position;
    lastUpdateTime = globals.clock().nowMs();
    globals.prefs().setInt(kCurrentProgress, positionMs);
    patchStoredJson(globals, Json{{"positionMs", positionMs}, {"lastUpdateTime", lastUpdateTime}},
                    QStringLiteral("PlaybackState: Error updating position in JSON: "));
}

void PlaybackState::savePlayingState(Globals& globals, bool playing)
{
    wasPlaying = playing;
    globals.prefs().setBool(kWasPlaying, wasPlaying);
    patchStoredJson(globals, Json{{"wasPlaying", wasPlaying}},
                    QStringLiteral("PlaybackState: Error updating playing state in JSON: "));
}

// A negative argument means "leave as is": (2, -1, 5) changes top and channel, keeps the category
// and patches two JSON members.
void PlaybackState::updateNavigationIndices(Globals& globals, qint64 top, qint64 category, qint64 channel)
{
    Json patch = Json::object();
    if (top >= 0)
        patch["topListIndex"] = topListIndex = top;
    if (category >= 0)
        patch["categoryListIndex"] = categoryListIndex = category;
    if (channel >= 0)
        patch["channelListIndex"] = channelListIndex = channel;
    globals.prefs().setInt(kTopListIndex, topListIndex);
    globals.prefs().setInt(kCategoryListIndex, categoryListIndex);
    globals.prefs().setInt(kChannelListIndex, channelListIndex);
    patchStoredJson(globals, patch, QStringLiteral("PlaybackState: Error updating navigation indices in JSON: "));
    globals.logger().logI(
        QStringLiteral("PlaybackState: Updated navigation indices - top: %1, category: %2, channel: %3")
            .arg(topListIndex)
            .arg(categoryListIndex)
            .arg(channelListIndex));
}

}  // namespace korvid
