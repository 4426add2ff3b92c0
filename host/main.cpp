// The korvid program: one application object, one delegate, the event loop.
#include "glaze/directories.h"
#include "glaze/process_heap.h"
#include "host/app_delegate.h"
#include "host/layout_report.h"
#include "host/termination_signals.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    // Comes before the application object, so the limit is in place before Qt itself allocates.
    glaze::limitHeapArenas();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvid"));
    QApplication::setApplicationVersion(QStringLiteral(KORVID_VERSION));
    QApplication::setOrganizationDomain(QStringLiteral("org.korvid.player"));
    // The delegate decides when the program ends: host windows only hide when closed.
    QApplication::setQuitOnLastWindowClosed(false);

    korvid::host::AppDelegate delegate(QApplication::applicationDirPath() + QStringLiteral("/libApp.so"),
                                       glaze::StandardDirectories().config() + QStringLiteral("/host_defaults.json"));
    // Queued, so quit runs from the event loop after the emitting call has returned; a quit called
    // before exec would be lost.
    QObject::connect(&delegate, &korvid::host::AppDelegate::applicationShouldTerminate, &application,
                     &QApplication::quit, Qt::QueuedConnection);
    // Declared after the delegate, so it is destroyed first and its lambda never holds a dangling
    // reference.
    const korvid::host::TerminationSignals termination([&delegate] { delegate.terminate(); });
    korvid::host::LayoutReport::fromEnvironment(&application);
    // A zero timer fires only once exec runs, so launching starts inside a live event loop.
    QTimer::singleShot(0, &delegate, &korvid::host::AppDelegate::applicationDidFinishLaunching);
    return QApplication::exec();
}
