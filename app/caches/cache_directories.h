#pragma once

// The caches room holds the disk and HTTP caches, the chunk and JSON metadata caches, download ceilings and cached
// images; this says where they live.

#include <QString>

#include <optional>

namespace korvid {

// <temporary>/CCache/<name> (the app's temporary directory, never the shared /tmp), created with its parents,
// mode 0700; *created tells whether it was missing. None, with the reason in *error, when it cannot be made.
// Any thread.
std::optional<QString> ccacheSubdirectory(const QString& name, QString* error = nullptr, bool* created = nullptr);

// <temporary>/file_stores/<storeName>: the folders of the file-cache stores, made the same way.
std::optional<QString> fileStoreDirectory(const QString& storeName, QString* error = nullptr, bool* created = nullptr);

}  // namespace korvid
