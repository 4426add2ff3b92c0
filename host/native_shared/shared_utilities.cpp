/*
 * Gives host classes short ways to log, to fetch the player engine's last error, to name the
 * program and to reach the GUI thread. The log helpers and handleVLCError end in NativeLogger;
 * handleVLCError first looks at a process-wide flag that setVLCEngineRunning keeps, so the engine
 * has to raise it before errors can be reported.
 */
#include "host/native_shared/shared_utilities.h"

#include "host/native_shared/native_logger.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

#include <vlc/vlc.h>

namespace korvid::host {

namespace {

// Process-wide like the libVLC instance it stands for.
std::atomic<bool> vlcEngineRunning{false};

}  // namespace

BundleInfo BundleInfo::current()
{
    return {QStringLiteral(KORVID_VERSION), QStringLiteral(KORVID_BUILD_NUMBER)};
}

void SharedUtilities::logInfo(const QString& message, const QString& context)
{
    NativeLogger::info(message, context);
}

void SharedUtilities::logW(const QString& message, const QString& context)
{
    NativeLogger::warning(message, context);
}

void SharedUtilities::logE(const QString& message, const QString& context)
{
    NativeLogger::error(message, context);
}

std::optional<QString> SharedUtilities::handleVLCError(const QString& context, const std::source_location& where)
{
    if (!vlcEngineRunning.load())
        return std::nullopt;
    const char* pending = libvlc_errmsg();
    if (!pending || !*pending)
        return std::nullopt;
    // Copied at once: libVLC owns the pending text and may replace it with a later error on this
    // thread.
    const QString text = QString::fromUtf8(pending);
    NativeLogger::error(QStringLiteral("VLC Error: ") + text, context, where);
    return text;
}

void SharedUtilities::setVLCEngineRunning(bool running)
{
    vlcEngineRunning.store(running);
}

QString SharedUtilities::getUserAgent(const BundleInfo& bundle)
{
    // Each entry falls back by itself: "0.1.0" without a build number gives "Korvid/0.1.0 (Linux;
    // Build 1)".
    const QString version = bundle.shortVersion.isEmpty() ? QStringLiteral("1.0") : bundle.shortVersion;
    const QString build = bundle.version.isEmpty() ? QStringLiteral("1") : bundle.version;
    return QStringLiteral("Korvid/") + version + QStringLiteral(" (Linux; Build ") + build + u')';
}

void SharedUtilities::ensureMainThread(std::function<void()> job)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no loop to queue on, so the job runs on the calling
    // thread.
    if (!app || QThread::currentThread() == app->thread()) {
        job();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
}

}  // namespace korvid::host
