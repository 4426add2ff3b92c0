/*
 * Merges partial updates into the settings values and signals once per call that altered
 * something, with startupUpdateFrom only building an update that takes effect when passed to
 * updateAppSettings.
 */
#include "app/foundation/app_state.h"

namespace korvid {

namespace {

template <typename T>
bool assign(T& field, const std::optional<T>& value)
{
    // An empty optional means leave the field alone, which differs from an optional holding an
    // empty text: that one does clear the field.
    if (!value || *value == field)
        return false;
    field = *value;
    return true;
}

}  // namespace

void AppState::updateAppSettings(const Update& u)
{
    bool changedAny = false;
    // The |= runs each assign even after an earlier one returned true; a short-circuiting || would
    // skip the remaining fields. The signal waits until all are stored, so listeners see the
    // complete set.
    changedAny |= assign(_values.networkCacheDurationMs, u.networkCacheDurationMs);
    changedAny |= assign(_values.guideUpdateIntervalMs, u.guideUpdateIntervalMs);
    changedAny |= assign(_values.forceLandscapeMode, u.forceLandscapeMode);
    changedAny |= assign(_values.updateChannel, u.updateChannel);
    changedAny |= assign(_values.experimental, u.experimental);
    changedAny |= assign(_values.allowPiP, u.allowPiP);
    changedAny |= assign(_values.errorReportingEnabled, u.errorReportingEnabled);
    changedAny |= assign(_values.defaultAudioLanguage, u.defaultAudioLanguage);
    changedAny |= assign(_values.defaultSubtitleLanguage, u.defaultSubtitleLanguage);
    changedAny |= assign(_values.preferHighQualityStreams, u.preferHighQualityStreams);
    changedAny |= assign(_values.webServerPort, u.webServerPort);
    changedAny |= assign(_values.webServerPassword, u.webServerPassword);
    if (changedAny)
        Q_EMIT changed();
}

AppState::Update AppState::startupUpdateFrom(const AppSettings& s)
{
    Update u;
    u.networkCacheDurationMs = s.networkCacheDurationMs;
    u.guideUpdateIntervalMs = s.guideUpdateIntervalMs;
    u.forceLandscapeMode = s.forceLandscapeMode;
    // "BETA" becomes "Beta", while an empty or unknown channel becomes "Stable".
    u.updateChannel = s.updateChannel.toLower() == u"beta" ? QStringLiteral("Beta") : QStringLiteral("Stable");
    u.experimental = s.experimental;
    u.allowPiP = s.allowPiP;
    u.errorReportingEnabled = s.errorReportingEnabled;
    u.defaultAudioLanguage =
        s.defaultAudioLanguage.isEmpty() ? QStringLiteral("No preference") : s.defaultAudioLanguage;
    u.defaultSubtitleLanguage = s.defaultSubtitleLanguage;
    u.preferHighQualityStreams = s.preferHighQualityStreams;
    return u;
}

}  // namespace korvid
