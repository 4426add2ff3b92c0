#pragma once

#include "glaze/directories.h"
#include "glaze/plugins/keep_awake.h"
#include "glaze/plugins/platform_info.h"
#include "glaze/plugins/url_launcher.h"
#include "glaze/preferences.h"

#include <QString>

#include <map>
#include <memory>

namespace glaze {

class FolderBudget;

// The process-wide platform services every window's engine reaches: device, network and package information,
// standard directories, the preferences store, folder budgets, URL launching and keep-awake. One per process, made by
// the host before the first engine and outliving every engine. GUI thread, except the preferences store (thread-safe).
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
    // The one budget of the folder root, made with maxBytes on the first ask: every window's user of the folder
    // shares it. The budget itself is thread-safe.
    [[nodiscard]] std::shared_ptr<FolderBudget> folderBudget(const QString& root, qint64 maxBytes);
    [[nodiscard]] UrlLauncher& urlLauncher() { return _urlLauncher; }
    [[nodiscard]] KeepAwake& keepAwake() { return _keepAwake; }

private:
    StandardDirectories _directories;
    std::unique_ptr<PreferencesStore> _preferences;
    std::map<QString, std::shared_ptr<FolderBudget>> _folderBudgets;
    UrlLauncher _urlLauncher;
    KeepAwake _keepAwake;
};

}  // namespace glaze
