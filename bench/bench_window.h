#pragma once

#include "app/shell/app.h"
#include "glaze/clock.h"
#include "glaze/linked_messenger.h"
#include "glaze/method_channel.h"
#include "glaze/plugins/plugin_registry.h"

#include <QString>
#include <QWidget>

#include <memory>

namespace korvid::bench {

// One window's App on a virtual clock, started as far as its channel client, with a stand-in host that answers
// every call at once: the window is the master, and each setMedia is followed by "Buffering". Preferences go to
// `preferencesPath`.
class BenchWindow {
public:
    explicit BenchWindow(const QString& preferencesPath);
    ~BenchWindow();

    shell::App& app() { return *_app; }
    glaze::VirtualClock& clock() { return _clock; }
    QWidget& view() { return _view; }
    // Registers the Xtream source "Panel" (user "user", password "pass") at `url`.
    void addPanelSource(const QString& url);

private:
    glaze::VirtualClock _clock;
    glaze::PluginRegistry _plugins;
    QWidget _view;
    glaze::LinkedMessengers _pipe;
    glaze::MethodChannel _host;
    std::unique_ptr<shell::App> _app;
};

}  // namespace korvid::bench
