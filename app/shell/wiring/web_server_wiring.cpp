#include "app/shell/wiring/web_server_wiring.h"

#include "app/catalogue/catalogue_pipeline.h"
#include "app/catalogue/series_cache.h"
#include "app/epg/epg_pipeline.h"
#include "app/foundation/globals.h"
#include "app/playback/native_app_communication.h"
#include "app/playback/video_control.h"
#include "app/shell/app.h"
#include "app/shell/app_startup.h"
#include "app/shell/wiring/details_wiring.h"
#include "app/shell/wiring/forms_wiring.h"
#include "app/web_panel/secrets_prompt.h"
#include "app/web_panel/web_server_dialog.h"
#include "glaze/scope.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace korvid::shell {
namespace {

QCoro::Task<qint64> positionOf(playback::NativeAppCommunication* player)
{
    co_return co_await player->getPosition();
}

// Asked after the position, when the player may have gone meanwhile.
QCoro::Task<qint64> lengthOf(playback::NativeAppCommunication* player)
{
    if (!player)
        co_return 0;
    const qint64 length = co_await player->getDuration();
    co_return length;
}

QCoro::Task<double> volumeOf(playback::NativeAppCommunication* player)
{
    co_return co_await player->getVolume();
}

// Each wait ends with the window's scope, so the App is only touched while the window is open.
QCoro::Task<XSeries> seriesOf(App& app, ProviderDetails source, QString seriesId)
{
    const std::shared_ptr<const glaze::Scope> scope = app.scope();
    auto fetching = detailReplyFile(app.globals(), scope, Reply::SeriesInfo, std::move(source), std::move(seriesId));
    const QString file = co_await std::move(fetching);
    auto parsing = glaze::withinScope(scope, parseSeriesFile(app.logger(), scope->clock(), file));
    co_return co_await std::move(parsing);
}

// Posted, not sent: the route answers at once, and the window handles the key as one typed on its keyboard.
void postKeyTap(QWidget* window, Qt::Key key)
{
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

web::WindowRemote windowRemote(App& app)
{
    web::WindowRemote remote;
    remote.hasPlayer = [&app] {
        return app.naCommModel() != nullptr;
    };
    remote.isPlaying = [&app] {
        return app.globals().playerIsPlaying && app.globals().playerIsPlaying();
    };
    // The player may go with its window while a route waits; each call looks it up again.
    remote.playPause = [&app] {
        if (playback::NativeAppCommunication* player = app.naCommModel())
            player->playPause();
    };
    remote.stop = [&app] {
        if (playback::NativeAppCommunication* player = app.naCommModel())
            player->stop();
    };
    remote.positionMs = [&app] {
        return positionOf(app.naCommModel());
    };
    remote.lengthMs = [&app] {
        return lengthOf(app.naCommModel());
    };
    remote.seekTo = [&app](qint64 positionMs) {
        if (playback::NativeAppCommunication* player = app.naCommModel())
            player->seekTo(positionMs);
    };
    remote.volume = [&app] {
        return volumeOf(app.naCommModel());
    };
    remote.setVolume = [&app](double volume) {
        return app.naCommModel()->setVolume(volume);
    };
    remote.pressKey = [&app](Qt::Key key) {
        if (QWidget* root = app.currentRoot())
            postKeyTap(root->window(), key);
    };
    remote.launchChannel = [&app](QString source, XChannel channel, QString categoryId) {
        return playback::launchVideo(app.playback(),
                                     ExtendedChannelInfo{std::move(channel), std::move(source), std::move(categoryId)});
    };
    remote.launchStream = [&app](StreamLaunch launch) {
        return playback::launchVideoStream(app.playback(), std::move(launch));
    };
    return remote;
}

QString partNames(const QList<DataType>& parts)
{
    QStringList names;
    for (const DataType part : parts)
        names.append(dataTypeName(part));
    return names.join(QStringLiteral(", "));
}

// The web remote's refresh loads the source part by part; each part's lists stay until the part brings new ones.
QCoro::Task<> streamOneSource(App& app, QString name)
{
    const Logger& logger = app.logger();
    const Provider* provider = app.globals().pds.find(name);
    if (!provider)
        co_return;
    const ProviderDetails details = provider->details;
    const QList<DataType> parts = StreamingDataProcessor::refreshParts(details);
    logger.logI(QStringLiteral("LocalWebServer: Loading %1 for %2").arg(partNames(parts), name));
    auto loading =
        glaze::withinScope(app.scope(), app.catalogue().streaming.processProviderDataStreaming(name, details, parts));
    co_await std::move(loading);
    const ProviderData& catalogue = app.globals().p;
    const auto* categories = catalogue.cats.find(name);
    const auto* lists = catalogue.chans.find(name);
    logger.logI(QStringLiteral("LocalWebServer: %1 now has %2 live categories and %3 channel lists")
                    .arg(name)
                    .arg(categories ? categories->size() : 0)
                    .arg(lists ? lists->size() : 0));
    // A guide the parts do not name (an Xtream panel's own) is downloaded anew by a forced guide pass, which keeps
    // the processed guide until the new one is complete.
    if (!parts.contains(DataType::epg) && !EpgBackgroundDownload::guideAddress(details).isEmpty()) {
        auto guiding = glaze::withinScope(app.scope(), app.epg().background.loadEpgInBackground(true));
        co_await std::move(guiding);
    }
    logger.logI(QStringLiteral("LocalWebServer: Provider refresh completed for ") + name);
}

web::WindowSources windowSources(App& app)
{
    web::WindowSources sources;
    sources.removal = sourceRemovalServices(app);
    sources.refresh = [&app](const QString& name) {
        app.startInMainScope(streamOneSource(app, name));
    };
    sources.seriesDetails = [&app](ProviderDetails source, QString seriesId) {
        return seriesOf(app, std::move(source), std::move(seriesId));
    };
    sources.confirmSecretsReplace = [&app] {
        return web_panel::askToReplaceSecrets(app.appContext(), app.clock());
    };
    sources.plexServers = &app.plexRegistry();
    return sources;
}

}  // namespace

WindowWebServer::WindowWebServer(App& app) : _server(app.globals())
{
    _server.setRemote(windowRemote(app));
    _server.setSources(windowSources(app));
    _server.setScope(app.scope());
}

QWidget* makeWebServerDialog(App& app)
{
    return new web_panel::WebServerDialog(app.startup().webServer().server(), app.logger());
}

}  // namespace korvid::shell
