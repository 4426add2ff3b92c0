// korvid-bench startup --channels N [--categories C]: one window's real start-up (App, start-up steps, main screen;
// no host) with one Xtream source at a local stand-in panel that serves N live channels in C categories. Prints
// the time to the main screen and the time until the catalogue is loaded and the main screen's channel lists
// hold every channel.
#include "bench/startup_channels.h"

#include "app/foundation/provider_details.h"
#include "app/shell/app.h"
#include "app/shell/my_home_page.h"
#include "app/playback/native_app_communication.h"
#include "bench/bench_command.h"
#include "glaze/clock.h"
#include "glaze/linked_messenger.h"
#include "glaze/method_channel.h"
#include "glaze/plugins/plugin_registry.h"
#include "tests/peers/xtream_panel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>

namespace korvid::bench {

namespace {

// Ten minutes of real time. When it runs out the loop simply ends, and whichever time is still
// negative turns the run into a failure.
constexpr int kGiveUpMs = 600'000;

// Returns the registry in the encoded form that start-up finds under the providerDetails
// preference. The user name and password are fixed words for the local panel.
QString preferencesWithOneSource(const QString& baseUrl)
{
    ProviderDetails details;
    details.name = QStringLiteral("Bench");
    details.url = baseUrl;
    details.username = QStringLiteral("user");
    details.password = QStringLiteral("pass");
    details.vodEnabled = false;
    ProviderRegistry registry;
    registry.insertOrAssign(details.name, Provider{details});
    return encodeProviderRegistry(registry);
}

}  // namespace

int startupWithChannels(const QStringList& arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--channels"));
    // A flag given last has no value after it: value() then yields an empty string and toInt() 0,
    // which the check below rejects. Leaving out --categories gives 100, but a bare --categories
    // gives 0 and the usage line.
    const int channels = at >= 0 ? arguments.value(at + 1).toInt() : 0;
    const qsizetype categoriesAt = arguments.indexOf(QStringLiteral("--categories"));
    const int categories = categoriesAt >= 0 ? arguments.value(categoriesAt + 1).toInt() : 100;
    if (channels <= 0 || categories <= 0) {
        std::fprintf(stderr, "usage: startup --channels N [--categories C]\n");
        return 2;
    }
    peers::XtreamPanelOptions options;
    options.sizes.channels = channels;
    options.sizes.categories = categories;
    peers::XtreamPanel panel(options);
    // The address is known only once the panel has started, so this has to come before the
    // preferences are written.
    const QString baseUrl = QString::fromStdString(panel.start());

    QTemporaryDir folder;
    glaze::SystemClock clock;
    glaze::PluginRegistry plugins(folder.filePath(QStringLiteral("preferences.json")));
    // Stored before the App exists, so that its start-up already finds the source.
    plugins.preferences().set(QStringLiteral("providerDetails"), preferencesWithOneSource(baseUrl));
    glaze::LinkedMessengers pipe;
    glaze::MethodChannel host(pipe.host(), playback::nativeChannelName());
    // Plays the native host. Window 0 is told it is the master window, and any other call gets an
    // empty success, so that no caller is left waiting for a reply.
    host.setMethodCallHandler([](const glaze::MethodCall& call, const glaze::MethodResult& result) {
        if (call.method == u"getWindowInfo")
            result.success(glaze::ValueMap{{QStringLiteral("isMasterWindow"), true}, {QStringLiteral("windowId"), 0}});
        else
            result.success();
    });
    QWidget view;
    view.resize(1280, 690);
    view.show();

    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = processCpuSeconds();
    // Built after the timer starts, so construction counts. It holds pointers to the view,
    // messenger, clock and plugins, and being declared after them it is destroyed first.
    shell::App app({&view, &pipe.app(), &clock, &plugins, 0});
    double mainScreenSeconds = -1;
    double loadedSeconds = -1;
    while (timer.elapsed() < kGiveUpMs) {
        // Returns at once when nothing is pending, so the loop polls without sleeping and both
        // conditions are checked again after each turn.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        shell::MyHomePage* page = app.homePage();
        if (mainScreenSeconds < 0 && page && page->isVisible())
            mainScreenSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        // Both must hold: with --channels 5000, a finished cache load with 4,999 channels listed
        // keeps the loop going.
        if (page && app.startup().cacheLoadCompleted() &&
            static_cast<int>(page->channelLists().completeChannelList().size()) >= channels) {
            loadedSeconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            break;
        }
    }
    // Also taken when the lists filled up but the page was never seen visible: the loop breaks on
    // the lists alone.
    if (mainScreenSeconds < 0 || loadedSeconds < 0) {
        std::fprintf(stderr, "the main screen or the loaded lists never showed (main screen %.3f s)\n",
                     mainScreenSeconds);
        return 1;
    }
    std::printf("main_screen_seconds=%.3f catalogue_and_lists_seconds=%.3f cpu_seconds=%.3f\n", mainScreenSeconds,
                loadedSeconds, processCpuSeconds() - cpuBefore);
    printResult({channels, loadedSeconds, std::nullopt, true});
    return 0;
}

}  // namespace korvid::bench
