/*
 * Joins an App to a scripted host over an in-process pair of messengers and drives its start by
 * moving a virtual clock. The constructor returns only once the App has its channel client, so
 * callers can use app() at once.
 */
#include "bench/bench_window.h"

#include "app/foundation/globals.h"
#include "app/playback/native_app_communication.h"
#include "tests/support/channel_client_startup.h"

#include <QCoreApplication>

namespace korvid::bench {

BenchWindow::BenchWindow(const QString& preferencesPath)
    : _plugins(preferencesPath), _host(_pipe.host(), playback::nativeChannelName())
{
    _view.resize(1280, 720);
    // Installed before the App is built, so that calls made during its start already get a reply.
    _host.setMethodCallHandler([this](const glaze::MethodCall& call, const glaze::MethodResult& result) {
        if (call.method == u"getWindowInfo") {
            result.success(glaze::ValueMap{{QStringLiteral("isMasterWindow"), true}, {QStringLiteral("windowId"), 1}});
            return;
        }
        result.success();
        if (call.method == u"setMedia")
            _host.invokeMethod(QStringLiteral("mediaPlayerStateChanged"), QStringLiteral("Buffering"));
    });
    shell::AppOptions options;
    options.steps = std::make_unique<test::ChannelClientOnly>();
    options.buildMainApp = [](shell::App&) {
        return new QWidget;
    };
    _app = std::make_unique<shell::App>(glaze::EngineContext{&_view, &_pipe.app(), &_clock, &_plugins, 0},
                                        std::move(options));
    // Both steps are needed: processEvents delivers queued events, while virtual time moves only
    // when advanced.
    while (!_app->naCommModel()) {
        QCoreApplication::processEvents();
        _clock.advance(10);
    }
}

// Members go in reverse order of declaration, so the App is destroyed before the clock, messengers
// and view it was given pointers to.
BenchWindow::~BenchWindow() = default;

void BenchWindow::addPanelSource(const QString& url)
{
    Provider provider;
    provider.details.name = QStringLiteral("Panel");
    provider.details.url = url;
    provider.details.username = QStringLiteral("user");
    provider.details.password = QStringLiteral("pass");
    _app->globals().pds.insertOrAssign(QStringLiteral("Panel"), provider);
}

}  // namespace korvid::bench
