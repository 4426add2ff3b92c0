#pragma once

#include "app/foundation/records/json.h"
#include "app/playback/tuner_listen.h"
#include "app/sources/tuner_address.h"
#include "glaze/lifetime.h"

#include <functional>
#include <memory>
#include <vector>

namespace glaze {
class Clock;
}

namespace korvid {
class Logger;
}

namespace korvid::homerun {
class TunerExchange;
}

namespace korvid::playback {

// The window's HDHomeRun tuners: device addresses from the device map (checked by the tuner address rule), and
// the tuner streams this window holds. Each stream has its own lock key; every one is freed when playback stops,
// moves on or the window closes. GUI thread.
class WindowTuners final : public TunerControl {
public:
    // deviceMap: the window's device map (DeviceID -> the device's "/discover.json" object), read at each call.
    WindowTuners(const glaze::Clock& clock, const Logger& logger, std::function<const Json&()> deviceMap,
                 homerun::TunerEndpoints endpoints);
    ~WindowTuners() override;

    QString address(const QString& deviceId) override;
    int tunerCount(const QString& deviceId) override;
    QCoro::Task<bool> setupAndStart(QString address, int tunerCount, QString channel, QString program,
                                    QString listenUrl) override;
    void releaseStreams() override;
    // True while a stream of this window waits for its device (a reply or a connection).
    [[nodiscard]] bool awaitingDevice() const;

private:
    void releaseOne(const std::shared_ptr<homerun::TunerExchange>& stream);

    const glaze::Clock& _clock;
    const Logger& _logger;
    std::function<const Json&()> _deviceMap;
    homerun::TunerEndpoints _endpoints;
    std::vector<std::shared_ptr<homerun::TunerExchange>> _streams;
    std::vector<std::shared_ptr<homerun::TunerExchange>> _released;
    glaze::Lifetime _lifetime;
};

}  // namespace korvid::playback
