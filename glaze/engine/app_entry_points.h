#pragma once

#include "glaze/engine_context.h"

#include <QString>

#include <optional>

namespace glaze {

// The two C entry points every App library exports.
//   korvid_app_main(context): builds a NEW App object for the window the context describes and returns it
//     (null when it could not start). Called on the GUI thread; the context outlives the App.
//   korvid_app_destroy(app): tears that App down; GUI thread, before the window's context goes.
extern "C" {
using AppMainFunction = void* (*)(const EngineContext* context);
using AppDestroyFunction = void (*)(void* app);
}

inline constexpr const char* kAppMainSymbol = "korvid_app_main";
inline constexpr const char* kAppDestroySymbol = "korvid_app_destroy";

struct AppEntryPoints {
    AppMainFunction main = nullptr;
    AppDestroyFunction destroy = nullptr;
    bool operator==(const AppEntryPoints&) const = default;
};

// Loads the App library at path once per process (later calls with the same path reuse it; the library stays
// loaded until the process ends) and returns its entry points; none with *error set when it cannot be loaded or
// lacks a symbol. Any thread.
[[nodiscard]] std::optional<AppEntryPoints> loadAppLibrary(const QString& path, QString* error = nullptr);

}  // namespace glaze
