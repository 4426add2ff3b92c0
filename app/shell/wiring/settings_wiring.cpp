#include "app/shell/wiring/settings_wiring.h"

#include "app/catalogue/catalogue_pipeline.h"
#include "app/foundation/globals.h"
#include "app/foundation/util/toast.h"
#include "app/playback/native_app_communication.h"
#include "app/shell/app.h"
#include "app/shell/app_startup.h"
#include "glaze/engine_context.h"
#include "glaze/plugins/plugin_registry.h"
#include "glaze/scope.h"

#include <QThread>

#include <stdexcept>

namespace korvid::shell {

namespace {

// The one source reloaded in stages (channels, movies, series), with its category lists repaired afterwards; what
// it listed stays until the new lists replace it. Throws when the source is not registered or its fetch failed.
QCoro::Task<> reloadOneSource(App& app, QString providerName)
{
    const Provider* provider = app.globals().pds.find(providerName);
    if (!provider)
        throw std::runtime_error("Provider not found");
    ProviderRegistry one;
    one.insertOrAssign(providerName, *provider);
    auto loading = app.catalogue().staged.processRemainingDataInStages(std::move(one));
    co_await std::move(loading);
    // The stages keep what the source held when its fetch fails; the caller must still hear that it failed.
    if (const std::optional<AppError> failure = app.catalogue().processor.lastFetchError(providerName))
        throw std::runtime_error(userErrorText(*failure).toStdString());
}

}  // namespace

settings::SettingsServices settingsServices(App& app)
{
    settings::SettingsServices services{
        app.globals(), app.logger(), app.clock(), app.startup().performanceLog, {}, {}, {}, {}, {}};
    services.start = [&app](QCoro::Task<> task) {
        app.startInMainScope(std::move(task));
    };
    services.setAllowPiP = [&app](bool allowed) {
        if (playback::NativeAppCommunication* bridge = app.naCommModel())
            app.startInMainScope(bridge->setAllowPiP(allowed));
    };
    services.sendErrMsg = [&app](const QString& text) {
        app.errorReporter().sendErrMsg(text);
    };
    services.openUrl = [&app](const QUrl& url) {
        if (!app.context().plugins->urlLauncher().launch(url))
            app.logger().logI(QStringLiteral("Could not open ") + url.toString());
    };
    services.reloadSource = [&app](QString providerName) {
        return reloadOneSource(app, std::move(providerName));
    };
    return services;
}

void feedDebugLog(App& app)
{
    // Lines come from any thread: only the window's own, while it is open, reach its performance log.
    app.globals().logger().setLineSink([scope = std::shared_ptr<const glaze::Scope>(app.scope()),
                                        log = &app.startup().performanceLog,
                                        owner = QThread::currentThread()](const QString& line) {
        if (QThread::currentThread() == owner && !scope->ended())
            log->append(line);
    });
}

}  // namespace korvid::shell
