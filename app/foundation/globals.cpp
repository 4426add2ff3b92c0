/*
 * Moves one window's settings, filters and source registry between the preferences store and the
 * public members of Globals. Settings travel both ways through kSettingsTable, whose rows pair a
 * stored key with a member. A registry save merges this window's edits into whatever is stored by
 * then, so windows do not overwrite each other's sources. Both save methods refresh the credential
 * mask before they log values, because the logger masks its lines with it. The remaining functions
 * are catalogue lookups, series id checks and build values.
 */
#include "app/foundation/globals.h"

#include "app/foundation/util/strings.h"
#include "app/foundation/watch_history.h"
#include "glaze/clock.h"
#include "glaze/preferences.h"

#include <exception>

#ifndef KORVID_BUILD_TIME
// Has to be a quoted literal, as does a value given by the build, because buildTime() passes it to
// QStringLiteral.
#define KORVID_BUILD_TIME "__BUILD_TIME__"
#endif
#ifndef KORVID_GLAZE_VERSION
#define KORVID_GLAZE_VERSION "__GLAZE_VERSION__"
#endif

namespace korvid {

namespace {

// These names are the stored format: renaming one makes existing data under the old key invisible.
const QString kProviderDetailsKey = QStringLiteral("providerDetails");
const QString kHiddenCategoriesKey = QStringLiteral("hidden_categories");
const QString kHiddenChannelsKey = QStringLiteral("hidden_channels");

// Linear search by key. A key without a row throws, so a misspelled name in loadAppSettings ends
// the load, unlike a bad stored value, which is only logged.
const SettingRow& row(const char16_t* key)
{
    for (const SettingRow& r : kSettingsTable) {
        if (QStringView(r.key) == QStringView(key))
            return r;
    }
    throw std::logic_error("unknown setting");
}

// Relies on the order of alternatives in SettingRow::field: integer members first, bool second,
// text last. Reordering them without changing this switch would make valid stored values look
// mistyped.
glaze::Value::Type expectedType(const SettingRow& r)
{
    switch (r.field.index()) {
        case 0:
            return glaze::Value::Type::Int;
        case 1:
            return glaze::Value::Type::Bool;
        default:
            return glaze::Value::Type::String;
    }
}

// The thirteen lines that both the load and the save log.
QStringList settingsLines(const AppSettings& s)
{
    return {
        QStringLiteral("  Network Cache: %1 ms").arg(s.networkCacheDurationMs),
        QStringLiteral("  Guide Update: %1 ms").arg(s.guideUpdateIntervalMs),
        QStringLiteral("  Force Landscape: ") + util::boolText(s.forceLandscapeMode),
        QStringLiteral("  Channels Interval: %1 ms").arg(s.channelsProcessingIntervalMs),
        QStringLiteral("  VOD Interval: %1 ms").arg(s.vodProcessingIntervalMs),
        QStringLiteral("  Series Interval: %1 ms").arg(s.seriesProcessingIntervalMs),
        QStringLiteral("  EPG Interval: %1 ms").arg(s.epgProcessingIntervalMs),
        QStringLiteral("  Default Audio Language: ") + s.defaultAudioLanguage,
        QStringLiteral("  Default Subtitle Language: ") + s.defaultSubtitleLanguage,
        QStringLiteral("  Update Channel: ") + (s.updateChannel.isEmpty() ? QStringLiteral("stable") : s.updateChannel),
        QStringLiteral("  Experimental: ") + util::boolText(s.experimental),
        QStringLiteral("  Error Reporting Enabled: ") + util::boolText(s.errorReportingEnabled),
        QStringLiteral("  Prefer High Quality Streams: ") + util::boolText(s.preferHighQualityStreams),
    };
}

// A filter's stored text as a JSON object; nothing when the text is not a JSON object.
std::optional<Json> parseFilter(const QString& text)
{
    // Two ways to get nothing: "{a" fails to parse and is caught, while "[1]" parses but is not an
    // object.
    try {
        Json j = Json::parse(utf8(text));
        if (j.is_object())
            return j;
    } catch (const Json::parse_error&) {
    }
    return std::nullopt;
}

}  // namespace

// Trims and ignores case, so " Beta " becomes "beta"; any other text, "stable" included, becomes
// "", which the log shows as stable.
QString normaliseUpdateChannel(const QString& stored)
{
    return stored.trimmed().toLower() == u"beta" ? QStringLiteral("beta") : QString();
}

// categoryNameCache is declared before _logger and so is built first: at that point it may keep
// the logger's address but not use it. The mask is attached in the body, once _credentialMask
// exists too.
Globals::Globals(const glaze::Clock& clock, glaze::Preferences& prefs)
    : categoryNameCache(&_logger), _clock(clock), _prefs(prefs), _logger(clock)
{
    _logger.setCredentialMask(&_credentialMask);
}

void Globals::loadAppSettings()
{
    // Reads one setting into its field; a value of another type keeps the default and is reported, so one odd
    // key cannot stop the window from starting.
    auto read = [this](const char16_t* keyName) {
        const SettingRow& r = row(keyName);
        const QString key = QString::fromUtf16(r.key);
        const std::optional<glaze::Value> stored = _prefs.get(key);
        if (!stored)
            return;
        if (stored->type() != expectedType(r)) {
            _logger.logW(QStringLiteral("loadAppSettings: \"") + key +
                         QStringLiteral("\" holds a value of another type; using its default"));
            return;
        }
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(settings.*member)>;
                // The branch is picked at compile time, as each assignment compiles for its own
                // member type only. The type check above guarantees that the stored value fits.
                if constexpr (std::is_same_v<T, qint64>)
                    settings.*member = stored->toInt();
                else if constexpr (std::is_same_v<T, bool>)
                    settings.*member = stored->toBool();
                else
                    settings.*member = stored->toString();
            },
            r.field);
    };

    const AppSettings defaults;
    // Starting from the defaults means an absent key resets its field instead of keeping a value
    // from an earlier load.
    settings = defaults;
    read(u"network_cache_duration_ms");
    read(u"guide_update_interval_ms");
    read(u"force_landscape_mode");
    // An absent, empty or non-text filter leaves the one in memory alone; text that is not a JSON
    // object replaces it with {}. reloadFiltersFromPrefs treats these cases differently.
    for (const auto& [key, target] :
         {std::pair{kHiddenCategoriesKey, &hiddenCategories}, std::pair{kHiddenChannelsKey, &hiddenChannels}}) {
        const std::optional<glaze::Value> stored = _prefs.get(key);
        if (!stored)
            continue;
        if (!stored->isString()) {
            _logger.logW(QStringLiteral("loadAppSettings: \"") + key +
                         QStringLiteral("\" is not a text; filter left as it was"));
            continue;
        }
        if (stored->string().isEmpty())
            continue;
        *target = parseFilter(stored->string()).value_or(Json::object());
    }
    read(u"allow_pip_mode");
    read(u"prefer_high_quality_streams");
    read(u"error_reporting_enabled");
    read(u"default_audio_language");
    read(u"default_subtitle_language");
    read(u"web_server_port");
    read(u"web_server_password");
    read(u"update_channel");
    // Done right after the read, so the rest of the window sees just "beta" or "".
    settings.updateChannel = normaliseUpdateChannel(settings.updateChannel);
    read(u"experimental");
    read(u"channels_processing_interval_ms");
    read(u"vod_processing_interval_ms");
    read(u"series_processing_interval_ms");
    read(u"epg_processing_interval_ms");

    // Comes before the logging below, since the web server password may just have changed.
    refreshCredentialMask();
    _logger.logI(QStringLiteral("App settings loaded from the preferences store:"));
    for (const QString& line : settingsLines(settings))
        _logger.logI(line);
}

void Globals::saveAppSettings()
{
    refreshCredentialMask();
    for (const SettingRow& r : kSettingsTable) {
        const QString key = QString::fromUtf16(r.key);
        // Each value takes the member's own type, the one expectedType looks for at the next load.
        std::visit([&](auto member) { _prefs.set(key, glaze::Value(settings.*member)); }, r.field);
    }
    _logger.logI(QStringLiteral("App settings saved to the preferences store:"));
    for (const QString& line : settingsLines(settings))
        _logger.logI(line);
    // Port and password are not in settingsLines, so they are logged on saving but not on loading.
    _logger.logI(QStringLiteral("  Web Server Port: %1").arg(settings.webServerPort));
    _logger.logI(QStringLiteral("  Web Server Password: ") +
                 (settings.webServerPassword.isEmpty() ? QStringLiteral("(auto-generate)") : QStringLiteral("(set)")));
}

void Globals::reloadFiltersFromPrefs()
{
    try {
        // Categories go first: if hidden_channels then proves unreadable, the new category filter
        // stays and the old channel filter is kept.
        for (const auto& [key, target] :
             {std::pair{kHiddenCategoriesKey, &hiddenCategories}, std::pair{kHiddenChannelsKey, &hiddenChannels}}) {
            const std::optional<glaze::Value> stored = _prefs.get(key);
            // Absent or empty means no filter, so a filter cleared in the store is cleared here as
            // well.
            if (!stored || (stored->isString() && stored->string().isEmpty())) {
                *target = Json::object();
                continue;
            }
            if (!stored->isString())
                throw FormatError(utf8(key) + " is not a text");
            std::optional<Json> filter = parseFilter(stored->string());
            if (!filter)
                throw FormatError(utf8(key) + " is not a JSON object");
            *target = std::move(*filter);
        }
        _logger.logI(QStringLiteral("Filters reloaded from the preferences store"));
    } catch (const std::exception& e) {
        _logger.logE(QStringLiteral("Reloading the filters failed: ") + QString::fromUtf8(e.what()));
    }
}

// An absent registry counts as success with no sources; false is kept for a stored value that is
// not text or does not decode.
bool Globals::loadProviderDetails()
{
    pds.clear();
    const std::optional<glaze::Value> stored = _prefs.get(kProviderDetailsKey);
    bool ok = true;
    if (stored) {
        try {
            if (!stored->isString())
                throw TypeError("providerDetails is not a text");
            pds = decodeProviderRegistry(stored->string());
        } catch (const std::exception& e) {
            pds.clear();
            ok = false;
            _logger.logW(QStringLiteral("loadProviderDetails: stored sources could not be read: ") +
                         QString::fromUtf8(e.what()));
        }
    }
    refreshCredentialMask();
    return ok;
}

// A three-way merge: base is the registry as this window's preferences give it, pds holds its
// edits, and the snapshot is what the store has now. With base A, pds A and B, and stored A and C,
// the window's change is adding B, so the result holds A, B and C.
bool Globals::saveProviderDetails()
{
    _logger.logI(QStringLiteral("saveProviderDetails: Attempting to save..."));
    try {
        // Another window may have saved since this one loaded: apply this window's changes to what is stored now.
        const ProviderRegistry base = readRegistry(_prefs.get(kProviderDetailsKey)).value_or(ProviderRegistry{});
        const std::map<QString, glaze::Value> now = _prefs.store().snapshot();
        const auto storedIt = now.find(kProviderDetailsKey);
        std::optional<ProviderRegistry> stored = ProviderRegistry{};
        if (storedIt != now.end()) {
            stored = readRegistry(storedIt->second);
            // An unreadable stored value merges as an empty registry and is then overwritten, so
            // it is copied first. The comparison skips a value that was already kept.
            if (!stored && _registryKeptAside != storedIt->second) {
                const QString aside = keepStoredRegistryAside(storedIt->second);
                _logger.logW(
                    QStringLiteral("saveProviderDetails: the stored sources could not be read; kept them as ") + aside);
            }
        }
        ProviderRegistry merged = mergeRegistryChanges(base, pds, stored.value_or(ProviderRegistry{}));
        // Encoded before pds is replaced, so an encoding error leaves pds as it was.
        const QString text = encodeProviderRegistry(merged);
        pds = std::move(merged);
        // The merge may have brought in another window's sources, whose credentials must be masked
        // before the next line is logged.
        refreshCredentialMask();
        _logger.logI(QStringLiteral("saveProviderDetails: JSON to save: ") + providerRegistryForLog(pds));
        _prefs.setString(kProviderDetailsKey, text);
        // The forms tell the user when sources could not be saved, so wait for the file rather than assume it.
        if (!_prefs.store().flush()) {
            _logger.logI(QStringLiteral(
                "saveProviderDetails: ERROR saving provider details: the preferences file could not be written."));
            return false;
        }
        _logger.logI(QStringLiteral("saveProviderDetails: Successfully saved provider details."));
        return true;
    } catch (const std::exception& e) {
        _logger.logI(QStringLiteral("saveProviderDetails: ERROR saving provider details: ") +
                     QString::fromUtf8(e.what()));
        return false;
    }
}

// Keeps absent apart from unreadable, because the save sets aside just the unreadable kind.
std::optional<ProviderRegistry> Globals::readRegistry(const std::optional<glaze::Value>& stored)
{
    if (!stored)
        return ProviderRegistry{};
    if (!stored->isString())
        return std::nullopt;
    try {
        return decodeProviderRegistry(stored->string());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Clears the inner containers and leaves the source's keys; another per-source map in the
// catalogue would need its own line here.
void Globals::emptyProviderData(const QString& name)
{
    p.cats[name].clear();
    p.chans[name].clear();
    p.seriesStreams[name].clear();
    p.seriesCats[name].clear();
    p.vodCats[name].clear();
    p.vodStreams[name].clear();
}

QString Globals::keepStoredRegistryAside(const glaze::Value& stored)
{
    // At clock value 5000 the key is "providerDetails.bad-5000".
    const QString aside = kProviderDetailsKey + QStringLiteral(".bad-%1").arg(_clock.nowMs());
    _prefs.set(aside, stored);
    // Remembers the latest value only, which saveProviderDetails compares with what it finds
    // stored.
    _registryKeptAside = stored;
    return aside;
}

// Builds the full list anew on each call, so code that changes pds, currentProviderDetails or the
// web server password has to call this before such a value can reach the log.
void Globals::refreshCredentialMask()
{
    QStringList secrets;
    auto add = [&](const ProviderDetails& d) {
        // Playlist and guide addresses often carry a token no generic rule recognises: hidden whole.
        secrets << d.username << d.password << d.m3uUrl << d.epgUrl;
    };
    for (const auto& [name, provider] : pds)
        add(provider.details);
    // This is a separate copy, so it can hold credentials that pds does not.
    if (currentProviderDetails)
        add(*currentProviderDetails);
    // The web remote's password too: whatever line quotes it, the log shows "****".
    secrets << settings.webServerPassword;
    _credentialMask.setSecrets(secrets);
}

QString Globals::getCategoryIdByName(const QString& providerName, const QString& displayName)
{
    const QString wanted = displayName.toLower();
    // The order decides between equal names: "News" as live category 5 and movie category 9 gives
    // "5".
    const std::pair<CategoryKind, const OrderedMap<QString, CategoryMap<XCategory>>*> kinds[] = {
        {CategoryKind::live, &p.cats}, {CategoryKind::movie, &p.vodCats}, {CategoryKind::series, &p.seriesCats}};
    for (const auto& [kind, maps] : kinds) {
        const CategoryMap<XCategory>* categories = maps->find(providerName);
        if (!categories)
            continue;
        for (const auto& [id, category] : *categories) {
            if (categoryName(category, kind).toLower() == wanted)
                return id;
        }
    }
    return {};
}

void Globals::resetPlaybackRequirements()
{
    currentRequireLocalProxy = false;
    currentRequireAuthHeaders = false;
    currentPlaybackHeaderOverrides = {};
}

QString Globals::sanitizeSeriesId(const Json& value)
{
    if (value.is_null())
        return {};
    // Text is taken as it is, since dump() would put quotes around it; a number is dumped, so 123
    // and "123" both give "123", and 0 gives "".
    const QString text = value.is_string() ? qs(value.get<std::string>()) : qs(value.dump());
    return isValidSeriesId(text) ? text : QString();
}

bool Globals::isValidSeriesId(const std::optional<QString>& seriesId)
{
    // The comparison is exact: "0" is refused, but "00" passes.
    return seriesId && !seriesId->isEmpty() && *seriesId != u"0";
}

// Initialises receivedDataChunks, so all six parts have an entry, set to false, from construction
// on.
OrderedMap<QString, bool> Globals::initialReceivedDataChunks()
{
    OrderedMap<QString, bool> chunks;
    for (const char16_t* part : {u"providers", u"categories", u"channels", u"series", u"vod", u"epg"}) {
        chunks.insertOrAssign(QString::fromUtf16(part), false);
    }
    return chunks;
}

// Defined here because the header only forward-declares WatchHistoryManager, and unique_ptr needs
// the complete type to destroy it.
Globals::~Globals() = default;

WatchHistoryManager& Globals::watchHistory()
{
    // The manager is given this object; _watchHistory is the last member declared, so it is
    // destroyed before the others.
    if (!_watchHistory)
        _watchHistory = std::make_unique<WatchHistoryManager>(*this);
    return *_watchHistory;
}

QString buildTime()
{
    return QStringLiteral(KORVID_BUILD_TIME);
}
QString glazeVersion()
{
    return QStringLiteral(KORVID_GLAZE_VERSION);
}

}  // namespace korvid
