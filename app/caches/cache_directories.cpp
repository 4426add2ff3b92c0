#include "app/caches/cache_directories.h"

#include "glaze/directories.h"

#include <QDir>
#include <QFileInfo>

namespace korvid {

namespace {

std::optional<QString> privateSubdirectory(const QStringList& parts, QString* error, bool* created)
{
    QString path = glaze::StandardDirectories().temporary();
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("no temporary directory");
        return std::nullopt;
    }
    if (created)
        *created = !QFileInfo::exists(QDir(path).filePath(parts.join(u'/')));
    // Each level is made here so that every one of them gets mode 0700, not only the last.
    for (const QString& part : parts) {
        path = QDir(path).filePath(part);
        if (!glaze::StandardDirectories::ensurePrivateDirectory(path)) {
            if (error)
                *error = QStringLiteral("cannot create directory %1").arg(path);
            return std::nullopt;
        }
    }
    return path;
}

}  // namespace

std::optional<QString> ccacheSubdirectory(const QString& name, QString* error, bool* created)
{
    return privateSubdirectory({QStringLiteral("CCache"), name}, error, created);
}

std::optional<QString> fileStoreDirectory(const QString& storeName, QString* error, bool* created)
{
    return privateSubdirectory({QStringLiteral("file_stores"), storeName}, error, created);
}

}  // namespace korvid
