/*
 * Builds the JSON documents of a pretend network tuner from one options struct and hands them to
 * the base server. Starting the device binds the server first, then composes the host name, the
 * lineup and the device description and registers each under its path. The guide is a separate
 * step: a static builder makes its text, and the guide path answers null until a test sets one
 * after the start.
 */
#include "tuner_web_peer.h"

#include <nlohmann/json.hpp>

namespace korvid::peers {

TunerWebPeer::TunerWebPeer(TunerWebOptions options) : _tuner(std::move(options)) {}

std::string TunerWebPeer::deviceHost() const
{
    return _tuner.naming == TunerWebOptions::Naming::DeviceName ? "hdhr-" + _tuner.deviceId + ".local" : "127.0.0.1";
}

std::string TunerWebPeer::startDevice()
{
    // The returned address is where the server really listens. The documents name the device's own
    // host and ports instead, so a client can follow them only through the test's port mapping.
    const std::string served = start();
    // Current firmwares name no port in their base, older ones port 80; streams come from port 5004.
    const std::string base =
        "http://" + deviceHost() + (_tuner.naming == TunerWebOptions::Naming::DeviceName ? "" : ":80");
    const std::string streams = "http://" + deviceHost() + ":5004";
    nlohmann::ordered_json lineup = nlohmann::ordered_json::array();
    for (int n = 1; n <= _tuner.channels; ++n) {
        const std::string number = std::to_string(n) + ".1";
        nlohmann::ordered_json channel{{"GuideNumber", number},
                                       {"GuideName", "Channel " + std::to_string(n)},
                                       {"VideoCodec", "MPEG2"},
                                       {"AudioCodec", "AC3"}};
        // The other channels leave the key out rather than send 0.
        if (n == 1)
            channel["HD"] = 1;
        // A set streamPath is shared, so every channel then plays the same item; otherwise channel
        // 2 gets "/auto/v2.1".
        channel["URL"] = streams + (_tuner.streamPath.empty() ? "/auto/v" + number : _tuner.streamPath);
        lineup.push_back(std::move(channel));
    }
    nlohmann::ordered_json device{
        {"FriendlyName", _tuner.friendlyName},
        {"ModelNumber", "HDHR5-2US"},
        {"FirmwareName", "hdhomerun5_atsc"},
        {"FirmwareVersion", "20250623"},
        {"DeviceID", _tuner.deviceId},
        {"DeviceAuth", _tuner.deviceAuth},
        {"BaseURL", base},
        {"LineupURL", _tuner.lineupUrl.empty() ? base + "/lineup.json" : _tuner.lineupUrl},
        {"TunerCount", 2},
    };
    if (_tuner.naming == TunerWebOptions::Naming::AddressWithLocalIp)
        device["LocalIP"] = "127.0.0.1";
    setDocument("/discover.json", device.dump(), "application/json");
    setDocument("/lineup.json", lineup.dump(), "application/json");
    setGuide("null");
    return served;
}

std::string TunerWebPeer::guideBody(int channels, int programmes, long long startUnix)
{
    nlohmann::ordered_json guide = nlohmann::ordered_json::array();
    for (int n = 1; n <= channels; ++n) {
        nlohmann::ordered_json entries = nlohmann::ordered_json::array();
        for (int p = 0; p < programmes; ++p) {
            // Programmes run back to back: from 1767225600, programme 1 starts at 1767227400, the
            // moment programme 0 ends.
            const long long start = startUnix + p * 1800LL;
            // The remainder keeps the episode at two digits, so programme 12 is "S01E02" again.
            entries.push_back({{"StartTime", start},
                               {"EndTime", start + 1800},
                               {"Title", "Show " + std::to_string(n) + "-" + std::to_string(p)},
                               {"Synopsis", "About show " + std::to_string(p)},
                               {"EpisodeNumber", "S01E0" + std::to_string(p % 10)}});
        }
        guide.push_back({{"GuideNumber", std::to_string(n) + ".1"},
                         {"GuideName", "Channel " + std::to_string(n)},
                         {"Affiliate", n == 1 ? "ABC" : ""},
                         {"ImageURL", "http://127.0.0.1:1/logo" + std::to_string(n) + ".png"},
                         {"Guide", entries}});
    }
    return guide.dump();
}

}  // namespace korvid::peers
