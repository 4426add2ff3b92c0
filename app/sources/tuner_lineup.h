#pragma once

#include "app/foundation/records/json.h"
#include "app/foundation/records/x_category.h"
#include "app/foundation/records/x_channel.h"
#include "app/sources/tuner_address.h"

#include <QString>

#include <vector>

// A tuner source's channels as both discovery and every catalogue load make them, so that a reload keeps the ids
// that favourites and the history hold and the key that the tuner's guide is stored under.
namespace korvid::homerun {

// The one category of a tuner source's channels: id "1", "HDHomeRun Channels".
[[nodiscard]] XCategory tunerCategory();

// The guide key of a device's channel: one key for the channel's guide id, its guide channel and its programmes,
// scoped to the device so that two tuners' equal numbers never share programmes.
[[nodiscard]] QString tunerGuideKey(const QString& deviceId, const QString& guideNumber);

// The channels of a lineup (a JSON list): each entry that is an object with a "URL" gives "<GuideNumber> -
// <GuideName>" in the tuner category, streaming from that URL (on the tuner as onTuner reaches it, when the URL
// names the tuner), with the guide key of its number; stream ids count from 1001 in lineup order, skipped entries
// taking none.
[[nodiscard]] std::vector<XChannel> tunerLineupChannels(const Json& lineup, const TunerReach& tuner);

}  // namespace korvid::homerun
