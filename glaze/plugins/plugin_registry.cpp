#include "glaze/plugins/plugin_registry.h"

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

}  // namespace glaze
