/*
 * Works out the per-user folders of the app from the environment on demand, then creates each one
 * and narrows its mode before handing back the path. No state is kept between calls, so the
 * getters can be called in any order.
 */
#include "glaze/directories.h"

#include <QDir>
#include <QFile>

namespace glaze {

namespace {

QString baseFolder(const char* variable, const QString& fallbackUnderHome)
{
    // With the variable at "/data/c/", the cache folder becomes /data/c/korvid; with "data/c" the
    // folder under home is used.
    const QString fromEnvironment = qEnvironmentVariable(variable);
    // XDG says relative values are invalid and must be ignored.
    if (!fromEnvironment.isEmpty() && QDir::isAbsolutePath(fromEnvironment))
        return QDir::cleanPath(fromEnvironment);
    return QDir::cleanPath(QDir::homePath() + u'/' + fallbackUnderHome);
}

QString privateFolder(const QString& path)
{
    StandardDirectories::ensurePrivateDirectory(path);
    return path;
}

}  // namespace

bool StandardDirectories::ensurePrivateDirectory(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    // mkpath also succeeds on an existing folder, so a mode widened since the last call is
    // narrowed again.
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString StandardDirectories::cache() const
{
    return privateFolder(baseFolder("XDG_CACHE_HOME", QStringLiteral(".cache")) + QStringLiteral("/korvid"));
}

QString StandardDirectories::temporary() const
{
    return privateFolder(cache() + QStringLiteral("/tmp"));
}

QString StandardDirectories::applicationSupport() const
{
    return privateFolder(baseFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/korvid"));
}

QString StandardDirectories::config() const
{
    return privateFolder(baseFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/korvid"));
}

}  // namespace glaze
