#pragma once

#include "glaze/engine/app_entry_points.h"
#include "glaze/engine_context.h"
#include "glaze/linked_messenger.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace glaze {

// One window's UI engine: the transparent UI view, the window's message pipe and the App object the entry
// point built for this window. Every window has its own Engine; all of them share the one loaded library and
// the process-wide plug-ins. GUI thread only.
class Engine {
public:
    Engine(AppEntryPoints entry, PluginRegistry& plugins, const Clock& clock, std::int64_t engineIndex);
    ~Engine();  // destroys the App first, then the pipe and the view
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Runs the entry point with this window's context (once). False when the App could not start.
    bool run();
    [[nodiscard]] bool isRunning() const { return _app != nullptr; }

    // The transparent UI view the host embeds in its window; the engine owns it until the host reparents it.
    [[nodiscard]] QWidget* view() const { return _view; }
    // The host's end of the window's pipe.
    [[nodiscard]] BinaryMessenger& messenger() { return _pipe.host(); }
    [[nodiscard]] const EngineContext& context() const { return _context; }

private:
    AppEntryPoints _entry;
    LinkedMessengers _pipe;
    QPointer<QWidget> _view;
    EngineContext _context;
    void* _app = nullptr;
};

}  // namespace glaze
