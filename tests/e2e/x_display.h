#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace korvid::test {

// A private X server (Xvfb) on a free display number, and a connection to it. Stopped when destroyed.
class XDisplay {
public:
    XDisplay(int width, int height);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    [[nodiscard]] bool isRunning() const { return _connection != nullptr; }
    [[nodiscard]] xcb_connection_t* connection() const { return _connection; }
    // ":<n>", for DISPLAY.
    [[nodiscard]] QString name() const { return QStringLiteral(":%1").arg(_number); }

    // The top-level window titled `title`, or none.
    [[nodiscard]] std::optional<xcb_window_t> findWindow(const QString& title);
    // Every shown top-level window titled `title`, bottom to top.
    [[nodiscard]] std::vector<xcb_window_t> findWindows(const QString& title);
    [[nodiscard]] QRect geometry(xcb_window_t window);
    // Moves and sizes the window to `rect`, as a window manager would (the server has none).
    void setGeometry(xcb_window_t window, const QRect& rect);
    // The window's pixels as they are on screen now.
    [[nodiscard]] QImage grab(xcb_window_t window);
    // Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW).
    void requestClose(xcb_window_t window);

private:
    xcb_atom_t atom(const char* name);

    int _number = 0;
    QProcess _server;
    xcb_connection_t* _connection = nullptr;
};

// The environment the real korvid runs in: this display, and the XDG folders below `home`.
QProcessEnvironment korvidEnvironment(const XDisplay& display, const QString& home);

// Starts the real korvid in `env`, appending what it prints to `out`. False when it could not start.
bool startKorvid(QProcess& korvid, QString& out, const QProcessEnvironment& env);

}  // namespace korvid::test
