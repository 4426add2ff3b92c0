/*
 * Runs a private Xvfb server and speaks XCB to it: windows are found by title, placed,
 * photographed and asked to close, while two free functions build korvid's environment for that
 * display and launch it. The constructor stores the display number and connection only once
 * everything has worked, and the window methods use the connection unchecked, so a display that
 * did not come up must not be used. Each query waits for its reply, which is freed here; requests
 * without a reply are flushed instead.
 */
#include "tests/e2e/x_display.h"

#include "tests/support/test_environment.h"

#include <cstdlib>
#include <cstring>

namespace korvid::test {

// The screen is 24 bits deep, for example 1280x720x24, which is the pixel layout grab() relies on.
XDisplay::XDisplay(int width, int height)
{
    // The server picks a free display number itself, taking it under its lock, and tells it on its output once it
    // accepts connections. A number chosen here could be taken by a test starting at the same moment, whose server
    // the loser would then connect to: two tests sharing one screen and one keyboard.
    _server.start(
        QStringLiteral(XVFB_PROGRAM),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
         QStringLiteral("%1x%2x24").arg(width).arg(height), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!_server.waitForStarted())
        return;
    QByteArray told;
    // The number may arrive in pieces, so only the newline proves it complete: "1" read too early
    // could be the start of "12". A server that exits ends the wait at once.
    waitUntil(
        [&] {
            told += _server.readAllStandardOutput();
            return told.contains('\n') || _server.state() == QProcess::NotRunning;
        },
        30000);
    bool isNumber = false;
    // Empty output does not parse as a number, so a server that died or stayed silent ends here
    // too.
    const int number = told.trimmed().toInt(&isNumber);
    if (!isNumber)
        return;
    xcb_connection_t* connection = xcb_connect(QStringLiteral(":%1").arg(number).toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        // xcb_connect returns an object even when it fails, and that has to be released as well.
        xcb_disconnect(connection);
        return;
    }
    _number = number;
    _connection = connection;
}

XDisplay::~XDisplay()
{
    // The connection is closed while the server still runs; only then is the server ended.
    if (_connection)
        xcb_disconnect(_connection);
    _server.terminate();
    _server.waitForFinished(5000);
}

xcb_atom_t XDisplay::atom(const char* name)
{
    // The 0 asks the server to create a name it does not know yet, so XCB_ATOM_NONE means the
    // request itself failed.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        _connection, xcb_intern_atom(_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

std::optional<xcb_window_t> XDisplay::findWindow(const QString& title)
{
    const std::vector<xcb_window_t> found = findWindows(title);
    if (found.empty())
        return std::nullopt;
    // Children are listed from the bottom of the stack up, so of several windows with one title
    // this is the lowest.
    return found.front();
}

// Looks only at direct children of the root, which is where top-level windows sit as no window
// manager is started here to wrap them in frames.
std::vector<xcb_window_t> XDisplay::findWindows(const QString& title)
{
    std::vector<xcb_window_t> found;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(_connection)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(_connection, xcb_query_tree(_connection, root), nullptr);
    if (!tree)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        // The length counts 4-byte units: 256 reads at most 1024 bytes, and a longer title would
        // not match. Either reply is null if the window vanished after the tree was read.
        xcb_get_property_reply_t* name = xcb_get_property_reply(
            _connection,
            xcb_get_property(_connection, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
            nullptr);
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(_connection, xcb_get_window_attributes(_connection, children[i]), nullptr);
        if (name && attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
            QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(name)),
                              xcb_get_property_value_length(name)) == title)
            found.push_back(children[i]);
        std::free(name);
        std::free(attributes);
    }
    std::free(tree);
    return found;
}

QRect XDisplay::geometry(xcb_window_t window)
{
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(_connection, xcb_get_geometry(_connection, window), nullptr);
    if (!g)
        return {};
    const QRect rect(g->x, g->y, g->width, g->height);
    std::free(g);
    return rect;
}

void XDisplay::setGeometry(xcb_window_t window, const QRect& rect)
{
    // The values must follow the order of the mask bits: x, y, width, height.
    const std::uint32_t values[] = {static_cast<std::uint32_t>(rect.x()), static_cast<std::uint32_t>(rect.y()),
                                    static_cast<std::uint32_t>(rect.width()),
                                    static_cast<std::uint32_t>(rect.height())};
    xcb_configure_window(_connection, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(_connection);
}

QImage XDisplay::grab(xcb_window_t window)
{
    const QRect rect = geometry(window);
    // The server refuses an area reaching beyond the screen, such as a 1280 px wide window at x =
    // 10 on a 1280 px screen; the result is then a null image.
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        _connection,
        xcb_get_image(_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<std::uint16_t>(rect.width()),
                      static_cast<std::uint16_t>(rect.height()), ~0u),
        nullptr);
    if (!image)
        return {};
    // Depth 24 in 32-bit pixels, the server's byte order (little-endian here): QImage's RGB32.
    const QImage copy = QImage(xcb_get_image_data(image), rect.width(), rect.height(), QImage::Format_RGB32).copy();
    // The first QImage only borrows the reply's memory, so the deep copy has to be made before
    // this.
    std::free(image);
    return copy;
}

void XDisplay::requestClose(xcb_window_t window)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the event goes to the client that created the window, which decides
    // itself whether to close.
    xcb_send_event(_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(_connection);
}

QProcessEnvironment korvidEnvironment(const XDisplay& display, const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Settings, cache and data live under `home`, for example home/xdg_cache_home, so a second
    // start with the same home finds what the first one stored.
    for (const char* folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.insert(QString::fromLatin1(folder), home + u'/' + QString::fromLatin1(folder).toLower());
    // No session bus: keep-awake calls must not reach the desktop running the tests.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

bool startKorvid(QProcess& korvid, QString& out, const QProcessEnvironment& env)
{
    korvid.setProcessEnvironment(env);
    // Connected before the start so that no output is missed. The lambda holds references: `out`
    // must live as long as `korvid` can still emit, and it grows only while Qt processes the
    // process's events.
    QObject::connect(&korvid, &QProcess::readyReadStandardOutput,
                     [&] { out += QString::fromUtf8(korvid.readAllStandardOutput()); });
    korvid.start(QStringLiteral(KORVID_PROGRAM), {});
    return korvid.waitForStarted();
}

}  // namespace korvid::test
