/*
 * Sets up the preferences store and hands out one shared budget per folder, keyed by the folder's
 * cleaned absolute path.
 */
#include "glaze/plugins/plugin_registry.h"

#include "glaze/folder_budget.h"

#include <QDir>
#include <QFileInfo>

namespace glaze {

PluginRegistry::PluginRegistry() : PluginRegistry(defaultPreferencesPath()) {}

PluginRegistry::PluginRegistry(const QString& preferencesPath)
    : _preferences(std::make_unique<PreferencesStore>(preferencesPath))
{
}

QString PluginRegistry::defaultPreferencesPath()
{
    return StandardDirectories().config() + QStringLiteral("/preferences.json");
}

std::shared_ptr<FolderBudget> PluginRegistry::folderBudget(const QString& root, qint64 maxBytes)
{
    // /data/x/../cache and /data/cache/ both give the key /data/cache. A new key starts as a null
    // pointer, filled below; a later maxBytes for the same folder is ignored.
    std::shared_ptr<FolderBudget>& budget = _folderBudgets[QDir::cleanPath(QFileInfo(root).absoluteFilePath())];
    if (!budget)
        budget = std::make_shared<FolderBudget>(root, maxBytes);
    return budget;
}

}  // namespace glaze
