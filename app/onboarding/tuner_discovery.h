#pragma once

#include "app/foundation/provider_details.h"
#include "app/onboarding/tuner_discovery_config.h"
#include "app/onboarding/tuner_records.h"

#include <QHostAddress>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace korvid::onboarding {

class SourceForms;

// The name of the first record whose tuner identifier is deviceId; none when no record has it.
std::optional<QString> homeRunExists(const ProviderRegistry& registry, const QString& deviceId);

// Discovery could not start: the networks could not be listed or no socket could be bound.
class TunerDiscoveryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Finds network tuners and makes them sources: a discover request to each local network's broadcast address, the
// replies of one listen window, then each answering device's "/discover.json", its lineup as the source's channels
// and its cloud guide as their programmes, and the device in the window's device map. Only whole, well-formed
// replies from a sender on the network they were asked on count, and a device's lineup is read only from the device
// itself (homerun::onTuner). A device left out is logged and told in a toast. A run started by a form's save gives a
// device no record has to that record when its identifier is still empty (the device at the typed address, else the
// only device found, else the one of the record's name); any other such device gets a record of its own. GUI thread
// only; a run ends early when the window goes.
class TunerDiscovery {
public:
    struct Services {
        // The catalogue's channels changed: the main screen shows them again.
        std::function<void()> catalogueChanged;
        // Programmes arrived: the window's current-programme cache refreshes.
        std::function<void()> guideChanged;
    };

    TunerDiscovery(SourceForms& forms, TunerDiscoveryConfig config, Services services);

    // One discovery for the record named savedName (may be ""), whose save started it; typed, when given, is asked
    // for its "/discover.json" as well. Throws TunerDiscoveryError when it cannot start; a device that fails is
    // skipped with a log line and a toast.
    QCoro::Task<> getHomeRunData(QString savedName, std::optional<QHostAddress> typed);

    // The "/discover.json" address of the last device handled; "" before the first.
    [[nodiscard]] const QString& lastDiscoverUrl() const { return _lastDiscoverUrl; }
    [[nodiscard]] const TunerDiscoveryConfig& config() const { return _config; }

private:
    struct Candidate {
        QHostAddress address;
        bool typed = false;
    };
    // Sends the requests and gathers the devices that answer within the listen window.
    QCoro::Task<std::vector<Candidate>> listen(std::vector<Candidate> candidates);
    QCoro::Task<> handleFoundDevice(Candidate candidate, QString savedName, bool onlyDevice);
    // The record that takes the device: an existing one of its identifier, the saved record, or a new one. "" when
    // none could be stored.
    QCoro::Task<QString> claimRecord(TunerDevice device, QHostAddress address, bool typed, QString savedName,
                                     bool onlyDevice);
    void fillChannels(const QString& source, std::vector<XChannel> channels);
    // Keeps the device's reply with the address it answered from as its "LocalIP".
    void storeDevice(const TunerDevice& device, const QHostAddress& address);
    // Tells the user, in a long toast, why the device at address was not added.
    void tellLeftOut(const QHostAddress& address, const QString& reason) const;
    QCoro::Task<> getHomeRunGuide(QString deviceAuth, QString deviceId, QString source);
    QCoro::Task<QByteArray> download(QString url, qint64 ceiling);

    SourceForms& _forms;
    TunerDiscoveryConfig _config;
    Services _services;
    QString _lastDiscoverUrl;
};

}  // namespace korvid::onboarding
