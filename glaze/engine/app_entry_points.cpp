/*
 * Resolves the two entry points of an App library and remembers them by path for the whole
 * process. A lookup that misses opens the library, and only a complete pair is stored, so a failed
 * path is tried afresh next time.
 */
#include "glaze/engine/app_entry_points.h"

#include <QFile>
#include <QHash>

#include <dlfcn.h>

#include <mutex>

namespace glaze {

namespace {

// Process-wide on purpose: a library loaded twice is the same library, so every window's engine shares one
// handle and one set of entry points.
struct LoadedLibraries {
    std::mutex mutex;
    QHash<QString, AppEntryPoints> byPath;
};

LoadedLibraries& loadedLibraries()
{
    static LoadedLibraries libraries;
    return libraries;
}

}  // namespace

std::optional<AppEntryPoints> loadAppLibrary(const QString& path, QString* error)
{
    LoadedLibraries& libraries = loadedLibraries();
    // Held across dlopen too, so two threads cannot both load one path. Static initialisers of the
    // library run under it and must not call back here.
    const std::lock_guard lock(libraries.mutex);
    if (const auto found = libraries.byPath.constFind(path); found != libraries.byPath.constEnd())
        return *found;
    auto fail = [&](const QString& why) -> std::optional<AppEntryPoints> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return fail(QString::fromLocal8Bit(dlerror()));
    AppEntryPoints entry{reinterpret_cast<AppMainFunction>(dlsym(handle, kAppMainSymbol)),
                         reinterpret_cast<AppDestroyFunction>(dlsym(handle, kAppDestroySymbol))};
    if (!entry.main || !entry.destroy) {
        dlclose(handle);
        return fail(QStringLiteral("%1 lacks its entry points").arg(path));
    }
    // The handle is not kept or closed, which keeps these function pointers valid.
    libraries.byPath.insert(path, entry);
    return entry;
}

}  // namespace glaze
