#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// File steps shared by the disk caches. Safe on any thread; callers serialise writers of one path (KeyLock).
namespace korvid {

// Writes the bytes to "<path>.tmp_<µs>", flushes them to disk and renames the file over path, so readers see the
// old whole file or the new whole file, never a partial one. None on success, else the error text.
std::optional<QString> replaceFileAtomically(const QString& path, QByteArrayView bytes);

// All bytes of the file; none (with the reason in *error when given) when it cannot be read.
std::optional<QByteArray> readWholeFile(const QString& path, QString* error = nullptr);

}  // namespace korvid
