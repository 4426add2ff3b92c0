/*
 * Asks the desktop's screen saver over the session bus to hold off, and later gives the inhibition
 * back. enable() sends the request and returns; the cookie arrives later in the watcher's lambda,
 * which keeps it or hands it straight back, depending on _wanted at that moment. hold() and
 * release() keep a set of holders on top of enable() and disable().
 */
#include "glaze/plugins/keep_awake.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace glaze {

namespace {

QDBusMessage screenSaverCall(const QString& method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

}  // namespace

KeepAwake::~KeepAwake()
{
    disable();
}

bool KeepAwake::enable(const QString& reason)
{
    _wanted = true;
    // One request at a time: after enable, disable, enable before the reply, _wanted is true again
    // and the first request's cookie is kept.
    if (_cookie || _pending)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << QStringLiteral("Korvid") << reason;
    _pending = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        _pending = false;
        const QDBusPendingReply<std::uint32_t> reply = *done;
        if (reply.isError())
            return;
        if (_wanted)
            _cookie = reply.value();
        else
            releaseCookie(reply.value());  // disabled while the request was on its way
    });
    return true;
}

bool KeepAwake::hold(const void* holder, const QString& reason)
{
    _holders.insert(holder);
    return enable(reason);
}

void KeepAwake::release(const void* holder)
{
    // An unknown holder erases nothing, so a stray release can't end an inhibition taken through
    // enable() directly.
    if (_holders.erase(holder) > 0 && _holders.empty())
        disable();
}

void KeepAwake::disable()
{
    _wanted = false;
    // Emptied before the release, so a second disable() doesn't send the same cookie again.
    if (_cookie)
        releaseCookie(*std::exchange(_cookie, std::nullopt));
}

void KeepAwake::releaseCookie(std::uint32_t cookie)
{
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie;
    QDBusConnection::sessionBus().asyncCall(call);
}

}  // namespace glaze
