#pragma once

#include "app/foundation/settings.h"

#include <QObject>
#include <QString>

#include <optional>

namespace korvid {

// What the settings screen shows and edits; one per window (owned by Globals). GUI thread only.
class AppState : public QObject {
    Q_OBJECT
public:
    struct Values {
        qint64 networkCacheDurationMs = 5000;
        qint64 guideUpdateIntervalMs = 14'400'000;
        bool forceLandscapeMode = true;
        QString updateChannel = QStringLiteral("Stable");
        bool experimental = false;
        bool allowPiP = true;
        bool errorReportingEnabled = false;
        QString defaultAudioLanguage = QStringLiteral("No preference");
        QString defaultSubtitleLanguage = QStringLiteral("Don't show subtitles");
        bool preferHighQualityStreams = true;
        qint64 webServerPort = 6969;
        QString webServerPassword{};

        bool operator==(const Values&) const = default;
    };

    // The named optional arguments of updateAppSettings: only the fields given are considered.
    struct Update {
        std::optional<qint64> networkCacheDurationMs{};
        std::optional<qint64> guideUpdateIntervalMs{};
        std::optional<bool> forceLandscapeMode{};
        std::optional<QString> updateChannel{};
        std::optional<bool> experimental{};
        std::optional<bool> allowPiP{};
        std::optional<bool> errorReportingEnabled{};
        std::optional<QString> defaultAudioLanguage{};
        std::optional<QString> defaultSubtitleLanguage{};
        std::optional<bool> preferHighQualityStreams{};
        std::optional<qint64> webServerPort{};
        std::optional<QString> webServerPassword{};
    };

    using QObject::QObject;

    const Values& values() const { return _values; }

    // Applies every given field that differs; emits changed() once when at least one did.
    void updateAppSettings(const Update& update);

    // The start-up copy of the loaded settings: the web-server port and password are not copied, the update
    // channel shows as "Beta"/"Stable", an empty audio language as "No preference".
    static Update startupUpdateFrom(const AppSettings& settings);

Q_SIGNALS:
    void changed();

private:
    Values _values{};
};

}  // namespace korvid
