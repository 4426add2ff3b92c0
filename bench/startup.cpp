// korvid-bench startup [runs]: how long an engine takes from its creation to the App's main screen being
// shown, offscreen, with the real App start-up (minus the host). Each run is a fresh window with fresh
// preferences; the result line's seconds is the median of the runs.
#include "app/shell/app.h"
#include "app/shell/my_home_page.h"
#include "bench/bench_command.h"
#include "bench/startup_channels.h"
#include "glaze/clock.h"
#include "glaze/engine/engine.h"
#include "glaze/plugins/plugin_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Seconds from engine creation to the placeholder being visible; negative when it never showed.
double timeOneStart(const QString& preferencesPath)
{
    glaze::SystemClock clock;
    glaze::PluginRegistry plugins(preferencesPath);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    window.resize(1280, 720);
    window.show();

    QElapsedTimer timer;
    timer.start();
    glaze::Engine engine({&korvid::shell::appMain, &korvid::shell::appDestroy}, plugins, clock, 0);
    column->addWidget(engine.view());
    if (!engine.run())
        return -1;
    while (timer.elapsed() < 30'000) {
        const auto* placeholder = engine.view()->findChild<korvid::shell::MyHomePage*>();
        if (placeholder && placeholder->isVisible())
            return static_cast<double>(timer.nsecsElapsed()) / 1e9;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return -1;
}

int startup(const QStringList& arguments)
{
    if (arguments.contains(QStringLiteral("--channels")))
        return korvid::bench::startupWithChannels(arguments);
    const int runs = arguments.isEmpty() ? 5 : arguments.first().toInt();
    if (runs <= 0) {
        std::fprintf(stderr, "runs must be a positive number\n");
        return 2;
    }
    QTemporaryDir folder;
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        const double s = timeOneStart(folder.filePath(QStringLiteral("preferences-%1.json").arg(i)));
        if (s < 0) {
            std::fprintf(stderr, "run %d: the main screen never showed\n", i + 1);
            return 1;
        }
        std::printf("run %d: %.3f s\n", i + 1, s);
        seconds.push_back(s);
    }
    std::sort(seconds.begin(), seconds.end());
    korvid::bench::printResult({runs, seconds[seconds.size() / 2], std::nullopt, true});
    return 0;
}

}  // namespace

KORVID_BENCH_COMMAND("startup",
                     "[runs=5] | --channels N [--categories C]  App start to the main screen (median); with "
                     "--channels, also until the catalogue and channel lists hold N channels from a local panel",
                     startup);
