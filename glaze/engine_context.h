#pragma once

#include <cstdint>

class QWidget;

namespace glaze {

class BinaryMessenger;
class Clock;
class PreferencesStore;
class StandardDirectories;
class PluginRegistry;

// What the engine hands to each window's App when it runs the entry point. Everything here outlives the App
// object made for this window; the process-wide services are shared by all windows.
struct EngineContext {
    QWidget* rootView = nullptr;           // the window's transparent UI view (GUI thread only)
    BinaryMessenger* messenger = nullptr;  // the app's end of this window's message pipe
    const Clock* clock = nullptr;          // the window's clock (virtual in tests)
    PluginRegistry* plugins = nullptr;     // process-wide platform services
    std::int64_t engineIndex = 0;          // 0 for the first window's engine, then 1, 2, ...
};

}  // namespace glaze
