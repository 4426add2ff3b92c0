#pragma once

#include "glaze/directories.h"
#include "glaze/plugins/keep_awake.h"
#include "glaze/plugins/platform_info.h"
#include "glaze/plugins/url_launcher.h"
#include "glaze/preferences.h"

#include <QString>

#include <memory>

namespace glaze {

// The process-wide platform services every window's engine reaches: device, network and package information,
// standard directories, the preferences store, URL launching and keep-awake. One per process, made by the host
// before the first engine and outliving every engine. GUI thread, except the preferences store (thread-safe).
class PluginRegistry {
public:
    // The preferences file is preferences.json in the app's config folder.
    PluginRegistry();
    // For tests and tools: the preferences file is preferencesPath.
    explicit PluginRegistry(const QString& preferencesPath);
    PluginRegistry(const PluginRegistry&) = delete;
    PluginRegistry& operator=(const PluginRegistry&) = delete;

    [[nodiscard]] static QString defaultPreferencesPath();

    [[nodiscard]] DeviceInfo deviceInfo() const { return DeviceInfo::current(); }
    [[nodiscard]] NetworkInfo networkInfo() const { return NetworkInfo::current(); }
    [[nodiscard]] PackageInfo packageInfo() const { return PackageInfo::current(); }
    [[nodiscard]] const StandardDirectories& directories() const { return _directories; }
    [[nodiscard]] PreferencesStore& preferences() { return *_preferences; }
    [[nodiscard]] UrlLauncher& urlLauncher() { return _urlLauncher; }
    [[nodiscard]] KeepAwake& keepAwake() { return _keepAwake; }

private:
    StandardDirectories _directories;
    std::unique_ptr<PreferencesStore> _preferences;
    UrlLauncher _urlLauncher;
    KeepAwake _keepAwake;
};

}  // namespace glaze
