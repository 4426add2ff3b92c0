#include "app/settings/settings_pages.h"

#include "app/settings/app_settings.h"
#include "app/settings/debug_log_viewer.h"
#include "app/settings/ota_update_dialog.h"

namespace korvid::settings {

QWidget* makeSettingsPage(const QString& name, const QString& argument, const SettingsServices& services)
{
    (void)argument;
    if (name == u"AppSettings")
        return new AppSettings(services);
    if (name == u"DebugLogViewer")
        return new DebugLogViewer(services);
    if (name == u"OtaUpdateDialog")
        return new OtaUpdateDialog;
    return nullptr;
}

}  // namespace korvid::settings
