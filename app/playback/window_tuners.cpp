/*
 * Finds tuner devices in the window's device map and runs their streams through two lists. A
 * stream enters _streams before its start is awaited and moves to _released once its release
 * begins; a start that resumes and no longer finds its stream in _streams knows it was overtaken.
 * Listen ports go back to the process-wide pool after a release, after a failed start, or in the
 * destructor for streams still in _streams.
 */
#include "app/playback/window_tuners.h"

#include "app/foundation/log/logger.h"
#include "app/foundation/util/toast.h"
#include "app/sources/listen_ports.h"
#include "app/sources/tuner_exchange.h"
#include "glaze/guarded_task.h"

#include <QUrl>

#include <algorithm>

namespace korvid::playback {

namespace {

constexpr int kDefaultTunerCount = 2;

const Json* deviceOf(const Json& map, const QString& deviceId)
{
    // A const Json must not be indexed with a missing key, so contains comes first. The pointer
    // refers into the map itself and holds only while the map is unchanged.
    const std::string key = deviceId.toStdString();
    return map.is_object() && map.contains(key) && map[key].is_object() ? &map[key] : nullptr;
}

void giveBackPort(const QString& listenUrl)
{
    // QUrl gives -1 for an address without a port, so an empty listen address returns nothing to
    // the pool.
    const int port = QUrl(listenUrl).port();
    if (port > 0)
        homerun::ListenPorts::process().giveBack(static_cast<quint16>(port));
}

// Keeps the stream alive while it is freed; its port is free again afterwards.
QCoro::Task<> release(std::shared_ptr<homerun::TunerExchange> stream)
{
    co_await stream->release();
    giveBackPort(stream->request().listenUrl);
}

QCoro::Task<bool> start(std::shared_ptr<homerun::TunerExchange> stream)
{
    // The by-value pointer lives in the coroutine frame and keeps the stream alive across the
    // await, even after the window's lists dropped it.
    co_return co_await stream->start();
}

}  // namespace

WindowTuners::WindowTuners(const glaze::Clock& clock, const Logger& logger, std::function<const Json&()> deviceMap,
                           homerun::TunerEndpoints endpoints)
    : _clock(clock), _logger(logger), _deviceMap(std::move(deviceMap)), _endpoints(std::move(endpoints))
{
}

WindowTuners::~WindowTuners()
{
    // Ended before the streams are cut short, so that a release failing from here on no longer
    // logs through this object. Ports of streams in _released are not returned here, because their
    // release coroutine does that itself.
    _lifetime.end();
    for (const std::shared_ptr<homerun::TunerExchange>& stream : _released)
        stream->releaseNow();
    for (const std::shared_ptr<homerun::TunerExchange>& stream : _streams) {
        stream->releaseNow();
        giveBackPort(stream->request().listenUrl);
    }
}

QString WindowTuners::address(const QString& deviceId)
{
    const Json* device = deviceOf(_deviceMap(), deviceId);
    if (!device || !device->contains("LocalIP") || !(*device)["LocalIP"].is_string())
        return {};
    QString reason;
    const auto checked = homerun::checkTunerAddress(QString::fromStdString((*device)["LocalIP"].get<std::string>()),
                                                    _endpoints, &reason);
    if (!checked) {
        _logger.logW(QStringLiteral("HDHomeRun device %1 counts as unknown: %2").arg(deviceId, reason));
        return {};
    }
    return checked->toString();
}

int WindowTuners::tunerCount(const QString& deviceId)
{
    const Json* device = deviceOf(_deviceMap(), deviceId);
    if (device && device->contains("TunerCount") && (*device)["TunerCount"].is_number_integer()) {
        const auto count = (*device)["TunerCount"].get<std::int64_t>();
        // Checked in 64 bits before narrowing: 4 is taken as it is, while 0, -1 or 65 fall back to
        // the default of 2.
        if (count > 0 && count <= 64)
            return static_cast<int>(count);
    }
    return kDefaultTunerCount;
}

QCoro::Task<bool> WindowTuners::setupAndStart(QString address, int tunerCount, QString channel, QString program,
                                              QString listenUrl)
{
    const auto stream = std::make_shared<homerun::TunerExchange>(
        _clock, _logger, _endpoints,
        homerun::TuneRequest{QHostAddress(address), tunerCount, std::move(channel), std::move(program), listenUrl});
    // Taken before the await, since the window may be gone when the coroutine resumes; the watch
    // is a local and can still be asked then.
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    _streams.push_back(stream);
    bool streaming = false;
    try {
        streaming = co_await start(stream);
    } catch (const std::runtime_error& error) {
        _logger.logW(QString::fromUtf8(error.what()));
        util::showToastLong(_logger, QStringLiteral("Could not reach the tuner at %1.").arg(address));
    }
    if (lifetime.ended())
        co_return false;
    // Playback stopped or moved on while the tuner was being tuned: the release under way frees the tuner and the
    // port, and the start ended without a word.
    if (std::find(_streams.begin(), _streams.end(), stream) == _streams.end())
        co_return false;
    if (!streaming) {
        // Still listed means that no release has begun, so a failed start has to return the port
        // itself.
        std::erase(_streams, stream);
        giveBackPort(listenUrl);
    }
    co_return streaming;
}

bool WindowTuners::awaitingDevice() const
{
    const auto waiting = [](const auto& stream) {
        return stream->awaitingDevice();
    };
    // Released streams count too, because freeing a tuner can also wait for the device.
    return std::any_of(_streams.begin(), _streams.end(), waiting) ||
           std::any_of(_released.begin(), _released.end(), waiting);
}

void WindowTuners::releaseOne(const std::shared_ptr<homerun::TunerExchange>& stream)
{
    const glaze::Lifetime::Watch lifetime = _lifetime.watch();
    glaze::startGuarded(release(stream), [lifetime, this](const QString& text, std::exception_ptr) {
        if (!lifetime.ended())
            _logger.logW(QStringLiteral("Freeing a tuner failed: ") + text);
    });
    // Kept until their release ends, so that a closing window cuts short one still under way.
    std::erase_if(_released, [](const auto& done) { return done->tuner() < 0 && !done->awaitingDevice(); });
    // Added after the clean-up above, so the new entry stays listed at least until the next
    // release, whatever state it is in.
    _released.push_back(stream);
}

void WindowTuners::releaseStreams()
{
    for (const std::shared_ptr<homerun::TunerExchange>& stream : _streams)
        releaseOne(stream);
    // Emptying the list is also the signal to a start still under way: setupAndStart then returns
    // false and leaves the port to the release.
    _streams.clear();
}

}  // namespace korvid::playback
