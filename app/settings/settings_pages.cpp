#include "app/settings/settings_pages.h"

#include "app/settings/app_settings.h"
#include "app/settings/debug_log_viewer.h"

namespace korvid::settings {

QWidget* makeSettingsPage(const QString& name, const QString& argument, const SettingsServices& services)
{
    (void)argument;
    if (name == u"AppSettings")
        return new AppSettings(services);
    if (name == u"DebugLogViewer")
        return new DebugLogViewer(services);
    return nullptr;
}

}  // namespace korvid::settings
