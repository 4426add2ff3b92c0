/*
 * Picks the page by comparing the route name with the known ones in turn and creates it anew on
 * each call. No parent is passed, so the caller takes the page over.
 */
#include "app/settings/settings_pages.h"

#include "app/settings/acknowledgements_page.h"
#include "app/settings/app_settings.h"
#include "app/settings/debug_cache_page.h"
#include "app/settings/debug_log_viewer.h"
#include "app/settings/ota_update_dialog.h"
#include "app/settings/provider_stats_page.h"

namespace korvid::settings {

QWidget* makeSettingsPage(const QString& name, const QString& argument, const SettingsServices& services)
{
    if (name == u"AppSettings")
        return new AppSettings(services);
    if (name == u"DebugLogViewer")
        return new DebugLogViewer(services);
    if (name == u"DebugCachePage")
        return new DebugCachePage(services);
    // The argument reaches this page alone; the other pages ignore it.
    if (name == u"ProviderStatsPage")
        return new ProviderStatsPage(services, argument);
    if (name == u"AcknowledgementsPage")
        return new AcknowledgementsPage(services);
    if (name == u"OtaUpdateDialog")
        return new OtaUpdateDialog;
    return nullptr;
}

}  // namespace korvid::settings
