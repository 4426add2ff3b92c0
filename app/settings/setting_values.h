#pragma once

// The settings room holds the settings screen and the diagnostics pages (acknowledgements, update check, provider
// statistics, cache inspection, debug log); settings_services.h is what they need of their window.

#include "app/foundation/app_state.h"
#include "app/foundation/settings.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace korvid::settings {

// A slider of the settings screen: its range and number of steps; one step is (maximum - minimum) / divisions.
struct SliderRange {
    double minimum;
    double maximum;
    int divisions;

    [[nodiscard]] double step() const { return (maximum - minimum) / divisions; }
    // value moved by `steps` steps, clamped into the range and rounded to two decimals. A value stored outside the
    // range comes back inside it at the first step.
    [[nodiscard]] double stepped(double value, int steps) const;
    // Where the thumb sits: the value clamped into the range.
    [[nodiscard]] double clamped(double value) const;
};

inline constexpr SliderRange kNetworkCacheSeconds{0.3, 10.0, 97};
inline constexpr SliderRange kGuideUpdateHours{1.0, 168.0, 167};

inline constexpr double kDefaultCacheSeconds = 5.0;
inline constexpr double kDefaultGuideHours = 4.0;
inline constexpr qint64 kDefaultWebServerPort = 6969;
inline constexpr int kMinPasswordLength = 8;
inline constexpr int kMaxPasswordLength = 64;

// "5.0 seconds".
QString formatSeconds(double seconds);
// "23.0 hours" below a day, "1.0 days" from 24 hours up.
QString formatHours(double hours);
// Rounds to two decimals, as the sliders hand values on.
double roundToHundredths(double value);

inline const QString kNoPreference = QStringLiteral("No preference");
inline const QString kNoSubtitles = QStringLiteral("Don't show subtitles");
inline const QString kStable = QStringLiteral("Stable");
inline const QString kBeta = QStringLiteral("Beta");

// The 26 audio languages ("No preference" first), the 27 subtitle entries ("Don't show subtitles" first) and the
// two update channels.
const QStringList& audioLanguages();
const QStringList& subtitleLanguages();
const QStringList& updateChannels();

// The port a field's text gives: a whole number from 1 to 65535, else none.
std::optional<qint64> parsePort(const QString& text);
// Why a password cannot be used ("" when it can): empty (the web server makes its own) or 8 to 64 characters.
QString passwordProblem(const QString& password);

// What the app state and the window's settings hold of a shown language: "No preference" (and, for subtitles,
// "Don't show subtitles") mean no language.
QString storedAudioLanguage(const QString& shown);
QString storedSubtitleLanguage(const QString& shown);

// The copies the screen edits, in the units it shows.
struct WorkingCopy {
    bool forceLandscape = true;
    double cacheSeconds = kDefaultCacheSeconds;
    double guideHours = kDefaultGuideHours;
    QString updateChannel = kStable;
    bool experimental = false;
    bool allowPiP = true;
    bool errorReporting = false;
    bool preferHighQuality = true;
    QString audioLanguage = QStringLiteral("English");
    QString subtitleLanguage = kNoSubtitles;
    qint64 port = kDefaultWebServerPort;
    QString password;

    // The app state's values; the web server's port and password from the window's settings, which hold them as
    // loaded (the start-up copy into the app state leaves those two out).
    static WorkingCopy from(const AppState::Values& values, const AppSettings& settings);
    // All twelve values as the app state takes them (languages as stored, milliseconds rounded).
    [[nodiscard]] AppState::Update toUpdate() const;

    bool operator==(const WorkingCopy&) const = default;
};

// An app-state update of one named value.
template <typename T, typename V>
AppState::Update oneSetting(std::optional<T> AppState::Update::*field, V value)
{
    AppState::Update update;
    update.*field = T(std::move(value));
    return update;
}

// Sets the window's settings from the given fields of an app-state update; the update channel becomes "beta" or ""
// (stable).
void applyToSettings(const AppState::Update& update, AppSettings& settings);
// The full update that gives the app state these values back.
AppState::Update updateFrom(const AppState::Values& values);

}  // namespace korvid::settings
