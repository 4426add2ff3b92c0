// korvid-test-player: the stand-alone diagnostic player. Its address field starts with the host defaults'
// `testPlayerURL`, when there is one.
#include "host/test_player/view_controller.h"

#include "glaze/clock.h"
#include "glaze/directories.h"
#include "glaze/preferences.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Korvid"));
    glaze::SystemClock clock;
    glaze::PreferencesStore defaults(glaze::StandardDirectories().config() + QStringLiteral("/host_defaults.json"));
    korvid::host::ViewController controller(clock, &defaults);
    controller.setWindowTitle(QStringLiteral("Korvid Test Player"));
    controller.setStyleSheet(QStringLiteral("background: #202020;"));
    controller.resize(800, 600);
    controller.show();
    return QApplication::exec();
}
