#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace korvid::host {

// Starts a program with its arguments, each passed as it stands (no shell); false when it could not start.
using ProgramLauncher = std::function<bool(const QString& program, const QStringList& arguments)>;

// The system's launcher: a detached process, found on the PATH.
[[nodiscard]] ProgramLauncher detachedProgramLauncher();

// Hands address to the external VLC player as its one argument. The caller has checked that the player may
// open it. True when the program started.
bool launchVlcExternally(const QString& address, const ProgramLauncher& launcher);

}  // namespace korvid::host
