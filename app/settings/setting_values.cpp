/*
 * Converts, checks and formats the values behind the settings screen. WorkingCopy::from turns the
 * app state's values into the units the screen shows, and toUpdate turns the edited copy back into
 * an update. applyToSettings then carries an update into the window's settings, while updateFrom
 * builds one that restores earlier values. The choice lists are built on first use and shared from
 * then on.
 */
#include "app/settings/setting_values.h"

#include <algorithm>
#include <cmath>

namespace korvid::settings {

double roundToHundredths(double value)
{
    // Sums such as 0.1 + 0.2 leave a tail in a double; cutting it off lets values be compared with
    // ==, as the slider and WorkingCopy do.
    return std::round(value * 100.0) / 100.0;
}

double SliderRange::clamped(double value) const
{
    return std::clamp(value, minimum, maximum);
}

double SliderRange::stepped(double value, int steps) const
{
    // On the cache range, 5 plus one step of 9.7 / 97 = 0.1 gives 5.1; a stored 20 moved down one
    // step is 19.9 and clamps to 10. Rounding comes last and could carry a bound with more than
    // two decimals out of the range, so bounds should have two at most.
    return roundToHundredths(clamped(value + steps * step()));
}

QString formatSeconds(double seconds)
{
    return QString::number(seconds, 'f', 1) + QStringLiteral(" seconds");
}

QString formatHours(double hours)
{
    if (hours < 24.0)
        return QString::number(hours, 'f', 1) + QStringLiteral(" hours");
    // 36 hours become "1.5 days".
    return QString::number(hours / 24.0, 'f', 1) + QStringLiteral(" days");
}

const QStringList& audioLanguages()
{
    // The shown text is also what gets stored, so after rewording an entry a value stored earlier
    // no longer matches it.
    static const QStringList list{
        kNoPreference,
        QStringLiteral("Mandarin Chinese"),
        QStringLiteral("Spanish"),
        QStringLiteral("English"),
        QStringLiteral("Hindi"),
        QStringLiteral("Bengali"),
        QStringLiteral("Portuguese"),
        QStringLiteral("Russian"),
        QStringLiteral("Japanese"),
        QStringLiteral("Western Punjabi"),
        QStringLiteral("Marathi"),
        QStringLiteral("Telugu"),
        QStringLiteral("Wu Chinese"),
        QStringLiteral("Turkish"),
        QStringLiteral("Korean"),
        QStringLiteral("French"),
        QStringLiteral("German"),
        QStringLiteral("Vietnamese"),
        QStringLiteral("Tamil"),
        QStringLiteral("Urdu"),
        QStringLiteral("Javanese"),
        QStringLiteral("Italian"),
        QStringLiteral("Egyptian Arabic"),
        QStringLiteral("Gujarati"),
        QStringLiteral("Iranian Persian"),
        QStringLiteral("Bhojpuri"),
    };
    return list;
}

const QStringList& subtitleLanguages()
{
    // The audio list brings its "No preference" along, so this list has two entries that mean no
    // language; storedSubtitleLanguage handles both.
    static const QStringList list = QStringList{kNoSubtitles} + audioLanguages();
    return list;
}

const QStringList& updateChannels()
{
    static const QStringList list{kStable, kBeta};
    return list;
}

std::optional<qint64> parsePort(const QString& text)
{
    bool ok = false;
    // Empty text, other characters and numbers too big for 64 bits clear ok. A number such as
    // 70000 parses and then fails the range check.
    const qint64 port = text.toLongLong(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

QString passwordProblem(const QString& password)
{
    // size() counts UTF-16 units, so a character outside the basic plane counts as two.
    if (password.isEmpty() || (password.size() >= kMinPasswordLength && password.size() <= kMaxPasswordLength))
        return {};
    return QStringLiteral("Use 8 or more characters, or leave it empty.");
}

QString storedAudioLanguage(const QString& shown)
{
    return shown == kNoPreference ? QString() : shown;
}

QString storedSubtitleLanguage(const QString& shown)
{
    return shown == kNoPreference || shown == kNoSubtitles ? QString() : shown;
}

WorkingCopy WorkingCopy::from(const AppState::Values& v, const AppSettings& settings)
{
    WorkingCopy copy;
    copy.forceLandscape = v.forceLandscapeMode;
    copy.cacheSeconds = static_cast<double>(v.networkCacheDurationMs) / 1000.0;
    copy.guideHours = static_cast<double>(v.guideUpdateIntervalMs) / 3'600'000.0;
    copy.updateChannel = v.updateChannel;
    copy.experimental = v.experimental;
    copy.allowPiP = v.allowPiP;
    copy.errorReporting = v.errorReportingEnabled;
    copy.preferHighQuality = v.preferHighQualityStreams;
    copy.audioLanguage = v.defaultAudioLanguage;
    // Both entries without a language are stored as empty text, so either one comes back as
    // kNoSubtitles.
    copy.subtitleLanguage = v.defaultSubtitleLanguage.isEmpty() ? kNoSubtitles : v.defaultSubtitleLanguage;
    copy.port = settings.webServerPort;
    copy.password = settings.webServerPassword;
    return copy;
}

AppState::Update WorkingCopy::toUpdate() const
{
    AppState::Update u;
    // Rounds instead of truncating, so a product that falls just below a whole number does not
    // lose a millisecond.
    u.networkCacheDurationMs = std::llround(cacheSeconds * 1000.0);
    u.guideUpdateIntervalMs = std::llround(guideHours * 3'600'000.0);
    u.forceLandscapeMode = forceLandscape;
    u.updateChannel = updateChannel;
    u.experimental = experimental;
    u.allowPiP = allowPiP;
    u.errorReportingEnabled = errorReporting;
    u.defaultAudioLanguage = storedAudioLanguage(audioLanguage);
    u.defaultSubtitleLanguage = storedSubtitleLanguage(subtitleLanguage);
    u.preferHighQualityStreams = preferHighQuality;
    u.webServerPort = port;
    u.webServerPassword = password;
    return u;
}

void applyToSettings(const AppState::Update& u, AppSettings& s)
{
    // A field that is not set leaves the setting alone. One that is set to an empty string does
    // overwrite it, which is how a language gets cleared.
    auto take = [](auto& field, const auto& value) {
        if (value)
            field = *value;
    };
    take(s.networkCacheDurationMs, u.networkCacheDurationMs);
    take(s.guideUpdateIntervalMs, u.guideUpdateIntervalMs);
    take(s.forceLandscapeMode, u.forceLandscapeMode);
    if (u.updateChannel)
        s.updateChannel = normaliseUpdateChannel(*u.updateChannel);
    take(s.experimental, u.experimental);
    take(s.allowPiP, u.allowPiP);
    take(s.errorReportingEnabled, u.errorReportingEnabled);
    take(s.defaultAudioLanguage, u.defaultAudioLanguage);
    take(s.defaultSubtitleLanguage, u.defaultSubtitleLanguage);
    take(s.preferHighQualityStreams, u.preferHighQualityStreams);
    take(s.webServerPort, u.webServerPort);
    take(s.webServerPassword, u.webServerPassword);
}

AppState::Update updateFrom(const AppState::Values& v)
{
    // The values go over in their stored units, with no rounding on the way. A field left out here
    // would stay unset and so not be restored.
    return AppState::Update{
        .networkCacheDurationMs = v.networkCacheDurationMs,
        .guideUpdateIntervalMs = v.guideUpdateIntervalMs,
        .forceLandscapeMode = v.forceLandscapeMode,
        .updateChannel = v.updateChannel,
        .experimental = v.experimental,
        .allowPiP = v.allowPiP,
        .errorReportingEnabled = v.errorReportingEnabled,
        .defaultAudioLanguage = v.defaultAudioLanguage,
        .defaultSubtitleLanguage = v.defaultSubtitleLanguage,
        .preferHighQualityStreams = v.preferHighQualityStreams,
        .webServerPort = v.webServerPort,
        .webServerPassword = v.webServerPassword,
    };
}

}  // namespace korvid::settings
