// The korvid program: one application object, one delegate, the event loop.
#include "glaze/directories.h"
#include "host/app_delegate.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvid"));
    QApplication::setApplicationVersion(QStringLiteral(KORVID_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("org.korvid.player"));
    QApplication::setQuitOnLastWindowClosed(true);

    korvid::host::AppDelegate delegate(QApplication::applicationDirPath() + QStringLiteral("/libApp.so"),
                                       glaze::StandardDirectories().config() + QStringLiteral("/host_defaults.json"));
    QTimer::singleShot(0, &delegate, &korvid::host::AppDelegate::applicationDidFinishLaunching);
    return QApplication::exec();
}
