#include "app/shell/wiring/settings_wiring.h"

#include "app/playback/native_app_communication.h"
#include "app/shell/app.h"
#include "app/shell/app_startup.h"
#include "glaze/ui/toast.h"

namespace korvid::shell {

settings::SettingsServices settingsServices(App& app)
{
    settings::SettingsServices services{
        app.globals(), app.logger(), app.clock(), app.startup().performanceLog, {}, {}, {}, {}};
    services.start = [&app](QCoro::Task<> task) {
        app.startInMainScope(std::move(task));
    };
    services.toast = [&app](const QString& text, int durationMs) {
        app.toasts().show(text, durationMs);
    };
    services.setAllowPiP = [&app](bool allowed) {
        if (playback::NativeAppCommunication* bridge = app.naCommModel())
            app.startInMainScope(bridge->setAllowPiP(allowed));
    };
    services.sendErrMsg = [&app](const QString& text) {
        app.errorReporter().sendErrMsg(text);
    };
    return services;
}

}  // namespace korvid::shell
