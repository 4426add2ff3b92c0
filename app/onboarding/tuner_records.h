#pragma once

#include "app/foundation/records/epg_records.h"
#include "app/foundation/records/json.h"
#include "app/foundation/records/x_channel.h"
#include "app/sources/tuner_address.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// What a network tuner's web server and the maker's guide service answer, read into the catalogue's records. Pure
// functions; any thread.
namespace korvid::onboarding {

// A device's "/discover.json" object and the texts discovery uses of it.
struct TunerDevice {
    QString deviceId;
    QString friendlyName;
    QString deviceAuth;
    QString lineupUrl;
    bool legacy = false;
    Json info;  // the whole object, kept in the device map
};
// The device read from its reply body; none, with the reason, when it is not an object with a DeviceID,
// FriendlyName and DeviceAuth as texts.
std::optional<TunerDevice> readTunerDevice(const QByteArray& body, QString* problem);

// The lineup's channels, as every catalogue load reads them (homerun::tunerLineupChannels). None when the body is not
// a JSON list.
std::optional<std::vector<XChannel>> readTunerLineup(const QByteArray& body, const homerun::TunerReach& tuner);

// One channel of the cloud guide with its programmes.
struct TunerGuideChannel {
    QString key;  // homerun::tunerGuideKey of its GuideNumber
    EpgChan channel;
    std::vector<EpgProg> programmes;
};
// The guide's channels; none, with the reason, when the body is not a JSON list. Entries without a GuideNumber are
// skipped.
std::optional<std::vector<TunerGuideChannel>> readTunerGuide(const QByteArray& body, const QString& deviceId,
                                                             QString* problem);

}  // namespace korvid::onboarding
