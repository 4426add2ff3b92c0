#pragma once

#include <QString>

#include <array>
#include <variant>

namespace korvid {

// The sixteen settings of a window, mirrored from the preferences store. Defaults are the values used when a key
// is absent (or holds a value of another type).
struct AppSettings {
    qint64 networkCacheDurationMs = 5000;
    qint64 guideUpdateIntervalMs = 14'400'000;
    bool forceLandscapeMode = true;
    bool allowPiP = true;
    bool preferHighQualityStreams = true;
    bool errorReportingEnabled = false;
    QString defaultAudioLanguage = QStringLiteral("English");
    QString defaultSubtitleLanguage{};
    qint64 webServerPort = 6969;
    QString webServerPassword{};  // empty: the web server makes its own; never logged
    qint64 channelsProcessingIntervalMs = 2000;
    qint64 vodProcessingIntervalMs = 2000;
    qint64 seriesProcessingIntervalMs = 2000;
    qint64 epgProcessingIntervalMs = 10000;
    QString updateChannel{};  // "beta" or "" (stable)
    bool experimental = false;

    bool operator==(const AppSettings&) const = default;
};

// One row of the settings table: preference key and the field holding it.
struct SettingRow {
    const char16_t* key;
    std::variant<qint64 AppSettings::*, bool AppSettings::*, QString AppSettings::*> field;
};

// The settings table, in the order saveAppSettings writes them.
inline const std::array<SettingRow, 16> kSettingsTable{{
    {u"network_cache_duration_ms", &AppSettings::networkCacheDurationMs},
    {u"guide_update_interval_ms", &AppSettings::guideUpdateIntervalMs},
    {u"force_landscape_mode", &AppSettings::forceLandscapeMode},
    {u"allow_pip_mode", &AppSettings::allowPiP},
    {u"prefer_high_quality_streams", &AppSettings::preferHighQualityStreams},
    {u"error_reporting_enabled", &AppSettings::errorReportingEnabled},
    {u"default_audio_language", &AppSettings::defaultAudioLanguage},
    {u"default_subtitle_language", &AppSettings::defaultSubtitleLanguage},
    {u"web_server_port", &AppSettings::webServerPort},
    {u"web_server_password", &AppSettings::webServerPassword},
    {u"channels_processing_interval_ms", &AppSettings::channelsProcessingIntervalMs},
    {u"vod_processing_interval_ms", &AppSettings::vodProcessingIntervalMs},
    {u"series_processing_interval_ms", &AppSettings::seriesProcessingIntervalMs},
    {u"epg_processing_interval_ms", &AppSettings::epgProcessingIntervalMs},
    {u"update_channel", &AppSettings::updateChannel},
    {u"experimental", &AppSettings::experimental},
}};

// "beta" when the stored text, trimmed and lower-cased, is "beta"; otherwise "" (stable).
QString normaliseUpdateChannel(const QString& stored);

}  // namespace korvid
