/*
 * Starts the external VLC program through a replaceable launcher; an empty launcher gives false,
 * and the address travels as one argument.
 */
#include "host/notices/external_player.h"

#include <QProcess>

namespace korvid::host {

ProgramLauncher detachedProgramLauncher()
{
    return [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
}

bool launchVlcExternally(const QString& address, const ProgramLauncher& launcher)
{
    return launcher && launcher(QStringLiteral("vlc"), {address});
}

}  // namespace korvid::host
