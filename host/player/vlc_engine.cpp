#include "host/player/vlc_engine.h"

#include "host/native_shared/shared_utilities.h"
#include "host/player/host_credential_mask.h"

#include "glaze/stdout_sink.h"

#include <vlc/vlc.h>

#include <array>
#include <chrono>
#include <cstdio>

namespace korvid::host {

namespace {

VlcLogLevel hostLevel(int vlcLevel)
{
    switch (vlcLevel) {
        case LIBVLC_ERROR:
            return VlcLogLevel::Error;
        case LIBVLC_WARNING:
            return VlcLogLevel::Warning;
        case LIBVLC_NOTICE:
            return VlcLogLevel::Information;
        default:
            return VlcLogLevel::Debug;
    }
}

}  // namespace

void VlcConsoleLogSink::log(VlcLogLevel level, const QString& module, const QString& message)
{
    static constexpr std::array<const char16_t*, 4> names{u"error", u"warning", u"info", u"debug"};
    const QString line =
        QStringLiteral("[VLC %1] %2: %3")
            .arg(QString::fromUtf16(names.at(static_cast<std::size_t>(level))), module, maskHostCredentials(message));
    // Under the lock while printing too, so that a count never comes before the line it counts.
    std::lock_guard lock(_burstsMutex);
    for (const QString& shown : _bursts.add(line, _monotonicMs()))
        glaze::printLine(shown);
}

VlcConsoleLogSink::~VlcConsoleLogSink()
{
    for (const QString& shown : _bursts.endAll())
        glaze::printLine(shown);
}

std::int64_t VlcConsoleLogSink::steadyClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

VlcEngine& VlcEngine::instance()
{
    // Process-wide by design: libVLC keeps one module bank per process and the design shares one engine.
    static VlcEngine engine;
    return engine;
}

VlcEngine::VlcEngine()
{
    // No X calls from libVLC: video reaches us through memory callbacks, never through a native window.
    // Software decoding for every player: frames are handed over in memory, which GPU surfaces cannot be.
    const std::array<const char*, 4> arguments{"--no-xlib", "--no-video-title-show", "--no-osd", "--avcodec-hw=none"};
    _instance = libvlc_new(static_cast<int>(arguments.size()), arguments.data());
    if (_instance) {
        libvlc_log_set(_instance, &VlcEngine::onLog, this);
        SharedUtilities::setVLCEngineRunning(true);
    }
}

VlcEngine::~VlcEngine()
{
    if (_instance) {
        SharedUtilities::setVLCEngineRunning(false);
        libvlc_log_unset(_instance);
        libvlc_release(_instance);
    }
}

void VlcEngine::setUserAgent(const QString& applicationName, const QString& httpUserAgent)
{
    if (_instance)
        libvlc_set_user_agent(_instance, applicationName.toUtf8().constData(), httpUserAgent.toUtf8().constData());
}

VlcEngine::SinkList VlcEngine::logSinks() const
{
    std::lock_guard lock(_sinksMutex);
    return _sinks;
}

void VlcEngine::setLogSinks(SinkList sinks)
{
    std::lock_guard lock(_sinksMutex);
    _sinks = std::move(sinks);
}

void VlcEngine::setLogIntake(std::shared_ptr<VlcLogSink> intake)
{
    std::lock_guard lock(_sinksMutex);
    _intake = std::move(intake);
}

// libVLC's thread. Formats once and hands the line to every sink that wants its level.
void VlcEngine::onLog(void* data, int level, const vlc_log_t* context, const char* format, va_list args)
{
    auto* engine = static_cast<VlcEngine*>(data);
    const VlcLogLevel hostLogLevel = hostLevel(level);
    SinkList sinks;
    {
        std::lock_guard lock(engine->_sinksMutex);
        sinks = engine->_sinks;
        if (engine->_intake)
            sinks.push_back(engine->_intake);
    }
    bool wanted = false;
    for (const auto& sink : sinks)
        wanted = wanted || static_cast<int>(sink->level()) >= static_cast<int>(hostLogLevel);
    if (!wanted)
        return;
    std::array<char, 2048> buffer{};
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    const char* module = nullptr;
    libvlc_log_get_context(context, &module, nullptr, nullptr);
    const QString message = QString::fromUtf8(buffer.data());
    const QString moduleName = module ? QString::fromUtf8(module) : QString();
    for (const auto& sink : sinks) {
        if (static_cast<int>(sink->level()) >= static_cast<int>(hostLogLevel))
            sink->log(hostLogLevel, moduleName, message);
    }
}

}  // namespace korvid::host
